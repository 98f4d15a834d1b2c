// The picture chooser in the window's language: with the program's words installed, as the
// program installs them at launch, the file dialog's labels, buttons and columns are Chinese.
// Screenshot: screenshots/picture-chooser-words.png.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeView>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/BundleTranslator.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/View.h"
#include "tests/support/ui/Screenshot.h"

namespace {

TEST(ChatPicturePickerWords, TheChooserSpeaksTheWindowsLanguage) {
    // Set before the translator is built from the main bundle, and emptied at the end so later
    // tests do not inherit it.
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    foundation::BundleTranslator words(foundation::Bundle::mainBundle());
    words.install();
    // One real picture in a fresh folder gives the dialog a file to list. Its save must succeed
    // for the later checks to mean anything.
    QTemporaryDir folder;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("photo.png"))));
    uikit::View window(QRectF(0, 0, 320, 480));
    window.show();
    uikit::ImagePickerController picker;
    picker.setDirectory(folder.path());
    picker.present(&window);
    QFileDialog* dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr);

    // Each label is paired with the Chinese text it must show. On a mismatch the enum value is
    // printed, which tells the failing label apart.
    const std::pair<QFileDialog::DialogLabel, const char*> labels[] = {
        {QFileDialog::LookIn, "查找范围："},   {QFileDialog::FileName, "文件名："},
        {QFileDialog::FileType, "文件类型："}, {QFileDialog::Accept, "打开"},
        {QFileDialog::Reject, "取消"},
    };
    for (const auto& [label, text] : labels)
        EXPECT_EQ(dialog->labelText(label), QString::fromUtf8(text)) << int(label);
    // The details view is looked up by its object name, and column 0's header is the name column.
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("打开"));
    EXPECT_FALSE(mireval::test::saveScreenshot(dialog, "picture-chooser-words").isEmpty());
    dialog->reject();
    // Puts the default locale back to C so tests that run afterwards format as before.
    QLocale::setDefault(QLocale::c());
    foundation::Bundle::mainBundle().setResourcePath({});
}

}  // namespace
