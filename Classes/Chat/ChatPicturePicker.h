#pragma once

#include <QPointer>

#include <functional>

#include "platform/uikit/ImagePickerController.h"

class SendImageControllerDelegate;
namespace uikit {
class ViewController;
}

// The chat screens' way to a picture: the picker (camera or files) over `screen`, made on first
// use in `picker`; a picked picture opens the sending confirmation on the screen's navigation,
// which writes it into `pictureFolder` and hands it to `delegate`. `covered(true)` runs as the
// picker opens and `covered(false)` when it is cancelled, so the screen knows it is covered
// meanwhile.
void presentChatPicturePicker(uikit::ViewController& screen,
                              QPointer<uikit::ImagePickerController>& picker,
                              SendImageControllerDelegate* delegate, const QString& pictureFolder,
                              uikit::ImagePickerController::SourceType sourceType,
                              const std::function<void(bool covered)>& covered);
