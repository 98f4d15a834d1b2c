#pragma once

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include "Classes/Profile/UserPhotoAlbum.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/foundation/Notification.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/ViewController.h"

class StoreQueries;
class IXmppClient;
class KTPhotoView;
class PhotoBrowserDataSource;
namespace foundation {
class Timer;
}
namespace uikit {
class BarButtonItem;
class NavigationController;
class PanelButton;
class ScrollView;
class View;
}  // namespace uikit

// The full-screen photo browser: the pictures of its model side by side in a paged scroll
// view, one zoomable page each (only the shown one and its neighbours exist), a title "n of
// count", previous and next buttons in a toolbar, bars that fade after three seconds and come
// back with a tap, and a right button that saves the shown picture to the saved-photos album
// or, while the picture downloads, cancels. The client fetches missing pictures; the model
// and the client must outlive the screen.
class PhotoScrollViewController : public uikit::ViewController, private uikit::ScrollViewDelegate {
    Q_OBJECT

  public:
    static constexpr double PageGap = 20;
    static constexpr double ToolbarHeight = 44;
    static constexpr double ChromeHideDelay = 3.0;
    static constexpr double SingleTapDelay = 0.2;

    PhotoScrollViewController(IXmppClient& client, std::shared_ptr<PhotoBrowserDataSource> source,
                              unsigned startIndex, QObject* parent = nullptr);
    ~PhotoScrollViewController() override;

    // Pushes a browser on `navigation` over the picture messages of `tapped`'s conversation in
    // `store`, oldest first, opened at `tapped` (alone when it is not stored); null when there
    // is nothing to show.
    static PhotoScrollViewController* pushConversationPictures(
        uikit::NavigationController* navigation, IXmppClient& client, const StoreQueries& store,
        const coredata::ConstObjectPtr& tapped);
    // Pushes a browser on `navigation` over the photos of `album` (the add item left out),
    // opened at `index`; null when there is nothing to show.
    static PhotoScrollViewController* pushAlbumPhotos(uikit::NavigationController* navigation,
                                                      IXmppClient& client,
                                                      const UserPhotoAlbum& album, int index);

    IXmppClient& client() const { return client_; }
    PhotoBrowserDataSource& dataSource() const { return *dataSource_; }
    int currentIndex() const { return currentIndex_; }
    int photoCount() const { return photoCount_; }
    // The page at `index`, null when it is not loaded.
    KTPhotoView* photoView(int index) const;
    uikit::ScrollView* scrollView() const { return scrollView_; }
    uikit::View* toolbar() const { return toolbar_; }
    uikit::PanelButton* previousButton() const { return previousButton_; }
    uikit::PanelButton* nextButton() const { return nextButton_; }
    uikit::PanelButton* trashButton() const { return trashButton_; }
    uikit::PanelButton* exportButton() const { return exportButton_; }
    uikit::BarButtonItem* rightButton() const { return rightButton_; }
    // Sets the right button's title to the localised text of `key`.
    void setRightButtonTitle(const QString& text);
    bool isChromeHidden() const { return chromeHidden_; }

    // Moves to the photo at `index` (its page and neighbours loaded, the others dropped).
    void setCurrentIndex(int index);
    void scrollToIndex(int index);
    void nextPhoto();
    void previousPhoto();
    // Cancel while the shown picture downloads (and leave), else save it to the album and say
    // whether that worked.
    void rightBarButtonEvent();
    // The trash button's sheet: "Delete Photo" deletes the shown photo.
    void trashPhoto();
    void deleteCurrentPhoto();
    void exportPhoto();

    // The bars: hidden, shown, flipped; showing restarts the timer that hides them.
    void hideChrome();
    void showChrome();
    void toggleChromeDisplay();
    // A single tap on a page flips the bars a moment later unless a double tap follows.
    void pageTapped();
    void pageDoubleTapped(KTPhotoView& page, const QPointF& point);

    // The frame of the page at `index` in the paging scroll view's content.
    QRectF frameForPageAtIndex(int index) const;
    // Lays pages out again for the view's new size, keeping the shown part (a rotation on a
    // phone, a resized window here).
    void layoutForNewSize();

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    void scrollViewDidScroll(uikit::ScrollView&) override;
    void scrollViewWillBeginDragging(uikit::ScrollView&) override;
    void loadPhoto(int index);
    void unloadPhoto(int index);
    void setTitleWithCurrentPhotoIndex();
    void updateNavigationButtons();
    void updateContentSize();
    void toggleChrome(bool hide);
    void startChromeDisplayTimer();
    void cancelChromeDisplayTimer();
    void updateDownloadProgress(const foundation::Notification& notice);
    void chatPictureProgress(const QVariantMap& info);
    void albumPhotoEvent(const QVariantMap& info);
    void buildToolbar();

    IXmppClient& client_;
    std::shared_ptr<PhotoBrowserDataSource> dataSource_;
    uikit::ScrollView* scrollView_ = nullptr;
    uikit::View* toolbar_ = nullptr;
    uikit::PanelButton* previousButton_ = nullptr;
    uikit::PanelButton* nextButton_ = nullptr;
    uikit::PanelButton* trashButton_ = nullptr;
    uikit::PanelButton* exportButton_ = nullptr;
    uikit::BarButtonItem* rightButton_ = nullptr;
    int startWithIndex_;
    int currentIndex_ = 0;
    int photoCount_ = 0;
    std::vector<QPointer<KTPhotoView>> photoViews_;
    bool chromeHidden_ = false;
    bool viewDidAppearOnce_ = false;
    bool navigationBarWasTranslucent_ = false;
    std::unique_ptr<foundation::Timer> chromeHideTimer_;
    std::unique_ptr<foundation::Timer> pendingToggle_;
};
