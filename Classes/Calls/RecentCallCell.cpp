#include "Classes/Calls/RecentCallCell.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

RecentCallCell::RecentCallCell(const QString& reuseIdentifier)
    : MyFriendsViewCell(reuseIdentifier) {
    MyFriendsViewCell::contactsStatus()->setHidden(true);
    status_ = new uikit::Button(QRectF(280, 16, 40, 28), contentView());
    status_->setObjectName(QStringLiteral("callStatusMark"));
    status_->titleLabel()->setFont(uikit::Font::systemFont(13));
    status_->setTitleColor(Qt::darkGray);
    status_->setUserInteractionEnabled(false);
}
