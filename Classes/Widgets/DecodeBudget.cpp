#include "Classes/Widgets/DecodeBudget.h"

#include <QTimer>

bool DecodeBudget::mayDecodeNow() {
    if (*spent_ >= perTurn_)
        return false;
    if ((*spent_)++ == 0) {
        // A zero timer runs once the event loop has gone round: the next turn decodes anew.
        std::weak_ptr<int> spent = spent_;
        QTimer::singleShot(0, [spent] {
            if (const auto shared = spent.lock())
                *shared = 0;
        });
    }
    return true;
}
