/*
 * Builds the "more" tab: a profile band at the top that opens the own profile, a panel of three
 * app buttons and a settings button in the navigation bar. Each of these forwards to the Navigator
 * with this screen's navigation controller, and does nothing while there is none. The band's
 * picture, nickname and signature are read again from UserInfo.plist in the documents folder each
 * time the view is about to appear. That way, changes made on screens pushed from here show on
 * return. The view must be loaded before viewWillAppear, since it writes into the band's labels.
 */
#include "Classes/Settings/EmbeddedAppViewController.h"

#include "Classes/Navigation/Navigator.h"
#include "Classes/Widgets/AvatarPixels.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TabBarItem.h"

namespace {

using foundation::localized;

const QColor kDarkGrey = QColor::fromRgbF(0.333, 0.333, 0.333);

}  // namespace

EmbeddedAppViewController::EmbeddedAppViewController(EmbeddedAppServices services, QObject* parent)
    : uikit::ViewController(parent), services_(std::move(services)) {
    // The tab bar needs the title alone: the bar's button is built with the view, when the tab
    // first shows.
    setTitle(QStringLiteral("更多"));
}

EmbeddedAppViewController::~EmbeddedAppViewController() = default;

// Called from loadView, so the bar button exists only once the view has been loaded.
void EmbeddedAppViewController::addSettingButton() {
    auto* settings = new uikit::Button(QRectF(0, 0, 50, 30));
    settings->setObjectName(QStringLiteral("settingButton"));
    settings->setBackgroundImage(uikit::Image::named("settings_btn_n.png"));
    settings->setBackgroundImage(uikit::Image::named("settings_btn_p.png"),
                                 uikit::ControlStateHighlighted);
    settings->setTitle(localized("Setting"));
    settings->setTitleColor(Qt::white);
    settings->titleLabel()->setFont(uikit::Font::boldSystemFont(13));
    settings->addTarget(this, uikit::ControlEventTouchUpInside,
                        [this](uikit::Control*) { settingButtonDidClicked(); });
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(settings, this));
}

void EmbeddedAppViewController::loadView() {
    addSettingButton();
    auto* root = new uikit::View(QRectF(0, 0, 320, 480));
    root->setBackgroundColor(Qt::white);
    auto* background = new uikit::ImageView(uikit::Image::named("more_bg@2x.png"));
    background->setFrame(root->bounds());
    root->addSubview(background);

    // The band is the button that opens the profile; what it shows lies on it.
    auto* band = new uikit::Button(QRectF(0, 0, 320, 102), root);
    band->setObjectName(QStringLiteral("moreProfileBand"));
    band->setBackgroundImage(uikit::Image::named("userinfo_p_bg.jpg"));
    band->addTarget(this, uikit::ControlEventTouchUpInside,
                    [this](uikit::Control*) { intoUserInfoView(); });
    // The picture, labels and arrow are children of the band, so they move and show with it.
    avartar_ = new uikit::ImageView(QRectF(10, 10, 76, 76), band);
    avartar_->setObjectName(QStringLiteral("moreAvatar"));
    nickNameLabel_ = new uikit::Label(QRectF(100, 10, 210, 25), band);
    nickNameLabel_->setObjectName(QStringLiteral("moreNickName"));
    nickNameLabel_->setTextColor(Qt::white);
    nickNameLabel_->setBackgroundColor(Qt::transparent);
    singnatureLabel_ = new uikit::Label(QRectF(100, 40, 210, 50), band);
    singnatureLabel_->setObjectName(QStringLiteral("moreSignature"));
    singnatureLabel_->setBackgroundColor(Qt::transparent);
    singnatureLabel_->setNumberOfLines(2);
    singnatureLabel_->setLineBreakMode(uikit::LineBreakMode::WordWrap);
    auto* arrow = new uikit::ImageView(QRectF(290, 15, 16, 16), band);
    arrow->setImage(uikit::Image::named("userinfo_arrow.png"));
    // Turned off so touches on the picture, labels and arrow fall through to the band and open the
    // profile.
    for (uikit::View* shown :
         std::initializer_list<uikit::View*>{avartar_, nickNameLabel_, singnatureLabel_, arrow})
        shown->setUserInteractionEnabled(false);

    auto* panel =
        new uikit::ImageView(uikit::Image::named("mirapp_bg.png").stretchableImage(40, 42));
    panel->setFrame(QRectF(0, 104, 320, 200));
    root->addSubview(panel);
    auto* panelTitle = new uikit::Label(QRectF(45, 105, 100, 40), root);
    panelTitle->setText(QStringLiteral("Mir应用"));
    panelTitle->setTextColor(kDarkGrey);
    panelTitle->setFont(uikit::Font::systemFont(17));
    panelTitle->setBackgroundColor(Qt::transparent);
    // The view is set before addApp runs, because addApp places its buttons and labels inside
    // view().
    setView(root);
    // Buttons step 100 points apart from x 16, and each caption's place is worked out from the
    // tag.
    addApp(TopicRooms, 16, "mirapp_chatroom_ico_n.png", "mirapp_chatroom_ico_p.png",
           QStringLiteral("聊天室"));
    addApp(PeopleWall, 116, "mirapp_citymate_ico_n.png", "mirapp_citymate_ico_p.png",
           QStringLiteral("同城交友"));
    addApp(StockPage, 216, "mirapp_stock_ico_n.png", "mirapp_stock_ico_p.png",
           QStringLiteral("股市投送"));
}

void EmbeddedAppViewController::addApp(int tag, double x, const char* image, const char* pressed,
                                       const QString& caption) {
    auto* button = new uikit::Button(QRectF(x, 160, 85, 85), view());
    button->setObjectName(QStringLiteral("embeddedApp%1").arg(tag));
    button->setTag(tag);
    button->setImage(uikit::Image::named(image));
    button->setImage(uikit::Image::named(pressed), uikit::ControlStateHighlighted);
    button->addTarget(this, uikit::ControlEventTouchUpInside,
                      [this, tag](uikit::Control*) { embeddedAppDidSelected(tag); });
    // The caption's x comes from the tag: a tag of 1 starts at 5 and a tag of 3 at 215, so tags
    // are expected to count from 1.
    auto* label = new uikit::Label(QRectF(5 + (tag - 1) * 105, 260, 100, 20), view());
    label->setText(caption);
    label->setTextAlignment(uikit::TextAlignment::Center);
    label->setTextColor(kDarkGrey);
    label->setBackgroundColor(Qt::transparent);
}

void EmbeddedAppViewController::viewWillAppear(bool) {
    // The tab's screens, this one and those pushed from it, sit under the dark bar.
    if (auto* navigation = navigationController())
        navigation->navigationBar()->setBarStyle(uikit::NavigationBar::BarStyle::Black);
    showProfileSummary();
}

void EmbeddedAppViewController::showProfileSummary() {
    // A missing or unreadable file yields an empty map, so the defaults below are shown.
    const QVariantMap user =
        foundation::PropertyList::readFile(foundation::DocumentsFolder::pathFor("UserInfo.plist"))
            .value_or(QVariant())
            .toMap();
    uikit::Image avatar =
        uikit::Image::withContentsOfFile(user.value("IconPath").toString(), kAvatarPixels);
    if (avatar.isNull())
        avatar = uikit::Image::named("avatar_male.png");
    avartar_->setImage(avatar);
    const QString nickname = user.value("NickName").toString();
    // Empty values show fixed placeholder texts instead of blank labels.
    nickNameLabel_->setText(nickname.isEmpty() ? QStringLiteral("No Name") : nickname);
    const QString signature = user.value("Signature").toString();
    singnatureLabel_->setText(signature.isEmpty() ? QStringLiteral("什么也没留下") : signature);
    // The band is dark: the placeholder is a light grey there.
    singnatureLabel_->setTextColor(signature.isEmpty() ? QColor(190, 190, 190) : QColor(Qt::white));
}

void EmbeddedAppViewController::settingButtonDidClicked() {
    // Each action checks for a navigation controller, because the Navigator pushes onto it.
    if (navigationController() != nullptr)
        services_.navigator.showSettings(navigationController());
}

void EmbeddedAppViewController::intoUserInfoView() {
    if (navigationController() != nullptr)
        services_.navigator.showOwnProfile(navigationController());
}

void EmbeddedAppViewController::embeddedAppDidSelected(int tag) {
    uikit::NavigationController* navigation = navigationController();
    if (navigation == nullptr)
        return;
    // The tag chosen in loadView tells the Navigator which app to open.
    services_.navigator.openApp(navigation, tag);
}
