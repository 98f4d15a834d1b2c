#include "Classes/People/PhotoView.h"

#include <QMouseEvent>

#include "Classes/People/AvatarCache.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"

PhotoView::PhotoView(const QRectF& frame, uikit::View* superview)
    : uikit::ImageView(frame, superview) {
    const double width = frame.width();
    nickName_ = new uikit::Label(QRectF(0, frame.height() - 12, width, 12), this);
    nickName_->setBackgroundColor(QColor::fromRgbF(0.2, 0.2, 0.2, 0.4));
    nickName_->setTextColor(Qt::white);
    nickName_->setFont(uikit::Font::systemFont(10));
    nickName_->setTextAlignment(uikit::TextAlignment::Center);
    nickName_->setHidden(true);
    indicator_ = new uikit::ActivityIndicatorView(uikit::ActivityIndicatorViewStyle::White, this);
    indicator_->setCenter(QPointF(width / 2, frame.height() / 2));
    setUserInteractionEnabled(true);
}

void PhotoView::setUserInfo(const std::optional<UserObjectInfo>& user) {
    userInfo_ = user;
    if (!user) {
        setImage({});
        indicator_->stopAnimating();
        nickName_->setText(QString());
        nickName_->setHidden(true);
        return;
    }
    const double scale = devicePixelRatioF();
    uikit::Image avatar =
        avatars_ ? avatars_->avatar(user->userIconPath, (frame().size() * scale).toSize(), scale)
                 : uikit::Image::withContentsOfFile(user->userIconPath, QSize(160, 160));
    if (avatar.isNull())
        avatar = uikit::Image::named(user->userSex == 2 ? QStringLiteral("avatar_female.png")
                                                        : QStringLiteral("avatar_male.png"));
    setImage(avatar);
    setIsLoading(!user->alreadyGetInfo);
    nickName_->setText(user->nickname);
    nickName_->setHidden(false);
}

void PhotoView::setIsLoading(bool loading) {
    if (loading)
        indicator_->startAnimating();
    else
        indicator_->stopAnimating();
}

bool PhotoView::isLoading() const {
    return indicator_->isAnimating();
}

void PhotoView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void PhotoView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (userInfo_ && onSelect_ && rect().contains(event->position().toPoint()))
        onSelect_(*userInfo_);
}
