#include "platform/uikit/Animation.h"

#include "platform/uikit/View.h"

#include <QParallelAnimationGroup>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <map>

namespace uikit {

namespace {

bool instantAnimations = false;

struct Recorded {
    QPointer<View> view;
    bool hasFrame = false;
    QRectF oldFrame;
    QRectF newFrame;
    bool hasAlpha = false;
    double oldAlpha = 1;
    double newAlpha = 1;
};

// The views changed by the `changes` block that is running (null outside one).
std::map<View*, Recorded>* recording = nullptr;

Recorded& entryFor(View* view) {
    Recorded& entry = (*recording)[view];
    entry.view = view;
    return entry;
}

QVariantAnimation* makeStep(QObject* parent, double duration, QEasingCurve::Type curve,
                            const QVariant& from, const QVariant& to,
                            const std::function<void(const QVariant&)>& apply) {
    auto* step = new QVariantAnimation(parent);
    step->setDuration(static_cast<int>(duration * 1000));
    step->setEasingCurve(curve);
    step->setStartValue(from);
    step->setEndValue(to);
    QObject::connect(step, &QVariantAnimation::valueChanged, step, apply);
    return step;
}

void startGroup(std::map<View*, Recorded> changed, double duration, QEasingCurve::Type curve,
                const Animation::Completion& completion) {
    auto* group = new QParallelAnimationGroup();
    for (auto& [key, entry] : changed) {
        View* view = entry.view;
        if (view == nullptr) {
            continue;
        }
        if (entry.hasFrame) {
            QRectF target = entry.newFrame;
            view->setFrame(entry.oldFrame);
            QPointer<View> guarded = view;
            group->addAnimation(makeStep(group, duration, curve, entry.oldFrame, target,
                                         [guarded](const QVariant& value) {
                                             if (guarded) {
                                                 guarded->setFrame(value.toRectF());
                                             }
                                         }));
        }
        if (entry.hasAlpha) {
            double target = entry.newAlpha;
            view->setAlpha(entry.oldAlpha);
            QPointer<View> guarded = view;
            group->addAnimation(makeStep(group, duration, curve, entry.oldAlpha, target,
                                         [guarded](const QVariant& value) {
                                             if (guarded) {
                                                 guarded->setAlpha(value.toDouble());
                                             }
                                         }));
        }
    }
    QObject::connect(group, &QAbstractAnimation::finished, group, [group, completion] {
        group->deleteLater();
        if (completion) {
            completion(true);
        }
    });
    group->start();
}

}  // namespace

void Animation::animate(double duration, const Changes& changes, const Completion& completion,
                        QEasingCurve::Type curve, double delay) {
    if (instantAnimations || (duration <= 0 && delay <= 0)) {
        if (changes) {
            changes();
        }
        if (completion) {
            completion(true);
        }
        return;
    }
    std::map<View*, Recorded> changed;
    std::map<View*, Recorded>* outer = recording;
    recording = &changed;
    if (changes) {
        changes();
    }
    recording = outer;
    for (auto& [key, entry] : changed) {
        if (entry.view != nullptr) {
            entry.newFrame = entry.view->frame();
            entry.newAlpha = entry.view->alpha();
        }
    }
    if (delay <= 0) {
        startGroup(std::move(changed), duration, curve, completion);
        return;
    }
    // Until the delay is over the views keep their old values.
    for (auto& [key, entry] : changed) {
        if (entry.view != nullptr && entry.hasFrame) {
            entry.view->setFrame(entry.oldFrame);
        }
        if (entry.view != nullptr && entry.hasAlpha) {
            entry.view->setAlpha(entry.oldAlpha);
        }
    }
    QTimer::singleShot(static_cast<int>(delay * 1000), [changed, duration, curve, completion] {
        startGroup(changed, duration, curve, completion);
    });
}

void Animation::setInstant(bool instant) {
    instantAnimations = instant;
}

bool Animation::isInstant() {
    return instantAnimations;
}

void Animation::noteFrameChange(View* view, const QRectF& oldFrame) {
    Recorded& entry = entryFor(view);
    if (!entry.hasFrame) {
        entry.hasFrame = true;
        entry.oldFrame = oldFrame;
    }
}

void Animation::noteAlphaChange(View* view, double oldAlpha) {
    Recorded& entry = entryFor(view);
    if (!entry.hasAlpha) {
        entry.hasAlpha = true;
        entry.oldAlpha = oldAlpha;
    }
}

bool Animation::isRecording() {
    return recording != nullptr;
}

}  // namespace uikit
