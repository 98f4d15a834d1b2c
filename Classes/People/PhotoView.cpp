#include "Classes/People/PhotoView.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTimer>

#include "Classes/Bridges/UserSex.h"
#include "Classes/Widgets/AvatarCache.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"

namespace {

// Holds the mouse on the list a drag was handed to until the touch ends there.
class DragHandover : public QObject {
  public:
    explicit DragHandover(QWidget* list) : QObject(list), list_(list) {
        list_->installEventFilter(this);
        list_->grabMouse();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Hide) {
            // The release still reaches the list, which lets the content coast from here.
            list_->releaseMouse();
            list_->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

  private:
    QWidget* list_;
};

}  // namespace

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
    avatarPending_ = false;
    if (!user) {
        setImage({});
        indicator_->stopAnimating();
        nickName_->setText(QString());
        nickName_->setHidden(true);
        return;
    }
    uikit::Image avatar;
    if (!avatars_) {
        avatar = uikit::Image::withContentsOfFile(user->userIconPath, QSize(160, 160));
    } else if (avatar = avatars_->kept(user->userIconPath, avatarPixels(), devicePixelRatioF());
               avatar.isNull() && QFileInfo(user->userIconPath).isFile()) {
        // Decoded when the tile is drawn: answers that land together cost no decoding here.
        avatarPending_ = true;
    }
    setImage(avatar.isNull() ? defaultAvatar() : avatar);
    setIsLoading(!user->alreadyGetInfo);
    nickName_->setText(user->nickname);
    nickName_->setHidden(false);
}

QSize PhotoView::avatarPixels() const {
    return (frame().size() * devicePixelRatioF()).toSize();
}

uikit::Image PhotoView::defaultAvatar() const {
    return uikit::Image::named(userInfo_ && userInfo_->userSex == SexFemale
                                   ? QStringLiteral("avatar_female.png")
                                   : QStringLiteral("avatar_male.png"));
}

void PhotoView::drawRect(QPainter& painter, const QRectF& rect) {
    if (avatarPending_ && userInfo_ && avatars_) {
        if (avatars_->mayDecodeNow()) {
            avatarPending_ = false;
            const uikit::Image avatar =
                avatars_->avatar(userInfo_->userIconPath, avatarPixels(), devicePixelRatioF());
            if (!avatar.isNull())
                setImage(avatar);
        } else {
            // This turn's decodes are spent: the default avatar now, the picture on a later turn.
            QTimer::singleShot(0, this, [this] { update(); });
        }
    }
    uikit::ImageView::drawRect(painter, rect);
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
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    pressed_ = true;
    dragged_ = false;
    pressGlobal_ = event->globalPosition();
    pressTime_ = event->timestamp();
}

void PhotoView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (handedTo_) {
        forward(event);
        return;
    }
    if (!pressed_ || dragged_ ||
        (event->globalPosition() - pressGlobal_).manhattanLength() <
            QApplication::startDragDistance())
        return;
    dragged_ = true;
    handOverDrag(event);
}

void PhotoView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (handedTo_) {
        forward(event);
        handedTo_ = nullptr;
        return;
    }
    const bool tapped = pressed_ && !dragged_ && event->button() == Qt::LeftButton;
    pressed_ = false;
    if (tapped && userInfo_ && onSelect_ && rect().contains(event->position().toPoint()))
        onSelect_(*userInfo_);
}

void PhotoView::forward(QMouseEvent* event) {
    QMouseEvent copy(event->type(), handedTo_->mapFromGlobal(event->globalPosition()),
                     event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers());
    copy.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(handedTo_, &copy);
}

void PhotoView::handOverDrag(QMouseEvent* move) {
    uikit::ScrollView* list = nullptr;
    for (QWidget* above = parentWidget(); above && !list; above = above->parentWidget())
        list = qobject_cast<uikit::ScrollView*>(above);
    if (!list)
        return;
    // The list sees the touch as if it had been its own from the press, so it scrolls by all of
    // the way the finger went. The rest of the touch goes to it: held there by the mouse grab
    // (this tile may scroll away and be reused meanwhile), or passed on by the tile when
    // delivered here all the same.
    pressed_ = false;
    handedTo_ = list;
    QMouseEvent press(QEvent::MouseButtonPress, list->mapFromGlobal(pressGlobal_), pressGlobal_,
                      Qt::LeftButton, Qt::LeftButton, move->modifiers());
    press.setTimestamp(pressTime_);
    QCoreApplication::sendEvent(list, &press);
    forward(move);
    new DragHandover(list);
}
