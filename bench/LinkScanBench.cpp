// Times link detection of the chat's link text view on texts of 10,000, 100,000 and 1,000,000
// characters: plain Chinese and Latin text with no link, text full of near-misses ("http:/",
// "h"), text that is one link after another, and one long address at the end that a pattern
// with nested repetitions would backtrack on. Each time should grow in step with the length.
// For comparison, the nested pattern itself on short candidates of that last kind.
// Run by hand: link_scan_bench.
#include "Classes/Chat/Cells/LinkDetector.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The best of a few runs, in milliseconds.
double bestMs(const std::function<void()>& work) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

QString filled(const QString& piece, qsizetype length) {
    return piece.repeated(length / piece.size() + 1).left(length);
}

void timeKind(const char* name, const std::function<QString(qsizetype)>& make) {
    std::printf("%s\n", name);
    for (qsizetype length : {10000, 100000, 1000000}) {
        QString text = make(length);
        qsizetype links = 0;
        double ms = bestMs([&] { links = LinkDetector::detectLinks(text).size(); });
        std::printf("  %8lld characters: %9.3f ms  %6.2f ns/character  %lld links\n",
                    static_cast<long long>(length), ms, ms * 1e6 / double(length),
                    static_cast<long long>(links));
    }
}

}  // namespace

int main() {
    timeKind("no link (Chinese and Latin)", [](qsizetype n) {
        return filled(QStringLiteral("今天天气很好, we meet at the cafe 明天见。"), n);
    });
    timeKind("near-misses only",
             [](qsizetype n) { return filled(QStringLiteral("http:/ hhh https:/x ttp:// h"), n); });
    timeKind("one link after another",
             [](qsizetype n) { return filled(QStringLiteral("http://a.cn/x "), n); });
    timeKind("one long address at the end, failing on its last character", [](qsizetype n) {
        return QStringLiteral("http://") + QString(n - 9, u'a') + QStringLiteral("-!");
    });

    // The nested pattern a link at the end used to be checked with, on the same kind of
    // candidate: its time multiplies with every few characters added.
    QRegularExpression nested(
        QStringLiteral("\\A(?:(http|https)://((\\w)*|([0-9]*)|([-|_])*)+([\\.|/"
                       "]((\\w)*|([0-9]*)|([-|_])*))+)\\z"));
    std::printf("nested pattern, for comparison\n");
    for (qsizetype length : {16, 20, 24, 28}) {
        QString candidate = QStringLiteral("http://") + QString(length - 9, u'a') + "-!";
        double ms = bestMs([&] { (void)nested.match(candidate).hasMatch(); });
        std::printf("  %8lld characters: %9.3f ms\n", static_cast<long long>(length), ms);
    }
    return 0;
}
