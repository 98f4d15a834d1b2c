#include "Classes/Account/UserLoginViewController.h"

UserLoginViewController::UserLoginViewController(QObject* parent) : uikit::ViewController(parent) {}

UserLoginViewController::~UserLoginViewController() = default;
