#pragma once

#include <QString>

class NickEditViewController;

// What the nickname or e-mail editor hands back.
class NickOrEmailViewControllerDelegate {
  public:
    virtual ~NickOrEmailViewControllerDelegate() = default;

    // The accepted text and the tag of the editor's field, which tells the fields apart.
    virtual void SaveData(const QString& /*text*/, int /*mark*/) {}
};
