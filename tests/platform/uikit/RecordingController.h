#pragma once

#include <QString>
#include <QStringList>

#include "platform/uikit/ViewController.h"

namespace mireval::test {

// A screen that writes each of its life-cycle callbacks into a shared log as "name:event".
class RecordingController : public uikit::ViewController {
  public:
    RecordingController(const QString& name, QStringList* log) : name_(name), log_(log) {
        setTitle(name);
    }

  protected:
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }

  private:
    void note(const char* event) { log_->append(name_ + ":" + event); }

    QString name_;
    QStringList* log_;
};

}  // namespace mireval::test
