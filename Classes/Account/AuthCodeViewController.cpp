#include "Classes/Account/AuthCodeViewController.h"

AuthCodeViewController::AuthCodeViewController(QObject* parent) : uikit::ViewController(parent) {}

AuthCodeViewController::~AuthCodeViewController() = default;
