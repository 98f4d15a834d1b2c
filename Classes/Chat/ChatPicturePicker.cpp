/*
 * Opens the chat screens' picture picker and routes its result. covered(true) runs on each call;
 * the picker is built and wired only on the first call, when the caller's QPointer is empty, so
 * the delegate and folder of that call are the ones later pictures go to, and later calls only
 * change the source type before presenting it again.
 */
#include "Classes/Chat/ChatPicturePicker.h"

#include "Classes/Chat/SendImageController.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

void presentChatPicturePicker(uikit::ViewController& screen,
                              QPointer<uikit::ImagePickerController>& picker,
                              SendImageControllerDelegate* delegate, const QString& pictureFolder,
                              uikit::ImagePickerController::SourceType sourceType,
                              const std::function<void(bool covered)>& covered) {
    covered(true);
    if (!picker) {
        picker = new uikit::ImagePickerController(&screen);
        QPointer<uikit::ImagePickerController> made = picker;
        // The callbacks hold QPointers, so a picker or a screen deleted meanwhile is skipped,
        // never touched.
        picker->setOnCancel([made, covered] {
            covered(false);
            if (made)
                made->dismiss();
        });
        QPointer<uikit::ViewController> on = &screen;
        picker->setOnFinishPicking([made, on, delegate, pictureFolder](const QVariantMap& info) {
            if (made)
                made->dismiss();
            if (!on)
                return;
            auto* confirm = new SendImageController(pictureFolder);
            confirm->setDelegate(delegate);
            confirm->setPickedPicture(info);
            // The picker is a dialog of its own, so the confirmation is always pushed on the
            // screen's navigation controller, which it leaves by popping itself.
            confirm->setImageFromCamera(true);
            // Without a navigation controller the confirmation is never shown and is deleted.
            if (on->navigationController())
                on->navigationController()->pushViewController(confirm, true);
            else
                confirm->deleteLater();
        });
    }
    picker->setSourceType(sourceType);
    picker->present(screen.view()->window());
}
