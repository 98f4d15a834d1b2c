#include "Classes/Account/loginViewController.h"

loginViewController::loginViewController(QObject* parent) : uikit::ViewController(parent) {}

loginViewController::~loginViewController() = default;
