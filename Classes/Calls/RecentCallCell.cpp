/*
 * Shows one call-history row: the friends-list row with its own action mark hidden and replaced by
 * a button that carries a direction picture and a duration. showCall picks the picture and title
 * from the call's status, and durationText turns seconds into that title.
 */
#include "Classes/Calls/RecentCallCell.h"

#include "Classes/Store/CallHistoryWriter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

#include <cmath>

RecentCallCell::RecentCallCell(const QString& reuseIdentifier)
    : MyFriendsViewCell(reuseIdentifier) {
    // The qualified call reaches the base row's mark, which this class's own contactsStatus hides
    // by name.
    MyFriendsViewCell::contactsStatus()->setHidden(true);
    status_ = new uikit::Button(StatusFrame, contentView());
    status_->setObjectName(QStringLiteral("callStatusMark"));
    status_->titleLabel()->setFont(uikit::Font::systemFont(13));
    status_->setTitleColor(Qt::darkGray);
    // The picture's arrow takes the left end; the duration reads beside it.
    status_->setTitleEdgeInsets(QMarginsF(24, 0, 4, 0));
    status_->setUserInteractionEnabled(false);
}

double RecentCallCell::textRight() const {
    // With StatusFrame's left edge at 228, the text may reach x 224.
    return status_->frame().left() - 4;
}

void RecentCallCell::showCall(int status, double seconds) {
    // Any status other than NotConnected and Connected shows the placed-call picture.
    const char* mark = status == CallHistoryWriter::NotConnected ? "record_incall_miss_ico.png"
                       : status == CallHistoryWriter::Connected  ? "record_incall_receive_ico.png"
                                                                 : "record_outcall_ico.png";
    status_->setBackgroundImage(uikit::Image::named(mark));
    status_->setTitle(status == CallHistoryWriter::NotConnected ? QStringLiteral("未接")
                                                                : durationText(seconds));
    detailTextLabel()->setTextColor(status == CallHistoryWriter::NotConnected ? Qt::red
                                                                              : Qt::black);
}

QString RecentCallCell::durationText(double seconds) {
    // Negative input counts as zero and fractions round to the nearest second: 0.4 s gives an
    // empty title, 75.4 s gives "1:15", and 3725 s gives "1:02:05".
    const long long whole = std::llround(std::max(seconds, 0.0));
    if (whole == 0)
        return {};
    const QChar zero('0');
    if (whole < 3600)
        return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, zero)
        .arg(whole % 60, 2, 10, zero);
}
