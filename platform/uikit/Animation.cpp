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

enum class Property { Frame, Alpha };

// The step that animates each view's frame and alpha now. A newer animation of the property
// (an instant one too), or an alpha set outside an animation, takes its place: the older step
// then changes nothing, so the view ends at the value it was given last (bars faded out and
// brought back at once stay shown).
std::map<std::pair<const View*, Property>, const QVariantAnimation*> runningSteps;
// True while a step applies its value, which is not a value set from outside.
bool applyingStep = false;

void forgetStep(const View* view, Property property) {
    if (!runningSteps.empty() && !applyingStep)
        runningSteps.erase({view, property});
}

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

// A step of `view`'s `property` from `from` to `to`, which takes the place of any running one.
QVariantAnimation* makeStep(QObject* parent, View* view, Property property, double duration,
                            QEasingCurve::Type curve, const QVariant& from, const QVariant& to,
                            const std::function<void(View*, const QVariant&)>& apply) {
    auto* step = new QVariantAnimation(parent);
    step->setDuration(static_cast<int>(duration * 1000));
    step->setEasingCurve(curve);
    step->setStartValue(from);
    step->setEndValue(to);
    const std::pair<const View*, Property> key{view, property};
    runningSteps[key] = step;
    QPointer<View> guarded = view;
    QObject::connect(step, &QVariantAnimation::valueChanged, step,
                     [step, key, guarded, apply](const QVariant& value) {
                         const auto running = runningSteps.find(key);
                         if (!guarded || running == runningSteps.end() || running->second != step)
                             return;
                         applyingStep = true;
                         apply(guarded, value);
                         applyingStep = false;
                     });
    QObject::connect(step, &QObject::destroyed, [step, key] {
        const auto running = runningSteps.find(key);
        if (running != runningSteps.end() && running->second == step)
            runningSteps.erase(running);
    });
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
            group->addAnimation(makeStep(
                group, view, Property::Frame, duration, curve, entry.oldFrame, target,
                [](View* shown, const QVariant& value) { shown->setFrame(value.toRectF()); }));
        }
        if (entry.hasAlpha) {
            double target = entry.newAlpha;
            view->setAlpha(entry.oldAlpha);
            group->addAnimation(makeStep(
                group, view, Property::Alpha, duration, curve, entry.oldAlpha, target,
                [](View* shown, const QVariant& value) { shown->setAlpha(value.toDouble()); }));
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
        std::map<View*, Recorded> changed;
        std::map<View*, Recorded>* outer = recording;
        recording = &changed;
        if (changes) {
            changes();
        }
        recording = outer;
        // What was changed at once outlasts what an earlier animation still runs towards.
        for (const auto& [view, entry] : changed) {
            if (entry.hasFrame) {
                forgetStep(view, Property::Frame);
            }
            if (entry.hasAlpha) {
                forgetStep(view, Property::Alpha);
            }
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

void Animation::noteAlphaSet(const View* view) {
    forgetStep(view, Property::Alpha);
}

bool Animation::isRecording() {
    return recording != nullptr;
}

}  // namespace uikit
