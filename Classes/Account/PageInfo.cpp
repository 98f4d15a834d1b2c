/*
 * Turns a parsed guide page into a view. The page's frame comes from frameInfo, and each element
 * child of the description adds either a label or a picture to a new SplashView. All positions and
 * sizes are read from attribute text.
 */
#include "Classes/Account/PageInfo.h"

#include "Classes/Account/SplashView.h"
#include "Classes/Support/DDXMLElement.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/StringDrawing.h"

namespace {

double number(const QMap<QString, QString>& attributes, const char* name) {
    // A missing or non-numeric attribute reads as 0, so an element without "x" is placed at x 0.
    return attributes.value(QString::fromUtf8(name)).toDouble();
}

QRectF frameOf(const QMap<QString, QString>& attributes) {
    return QRectF(number(attributes, "x"), number(attributes, "y"), number(attributes, "width"),
                  number(attributes, "height"));
}

}  // namespace

PageInfo::PageInfo(QMap<QString, QString> frameInfo, DDXMLNode::List pageElements)
    : frameInfo_(std::move(frameInfo)), pageElements_(std::move(pageElements)) {}

uikit::View* PageInfo::creatViewWithParserPageElements() const {
    auto* page = new SplashView(frameOf(frameInfo_));
    for (const DDXMLNode::Ptr& node : pageElements_) {
        auto element = std::dynamic_pointer_cast<DDXMLElement>(node);
        // Text, comments and other non-element nodes add nothing to the page.
        if (!element)
            continue;
        const QMap<QString, QString> attributes = element->attributesAsDictionary();
        if (element->name() == QLatin1String("Text")) {
            // The "font" attribute is the point size, so font="15" gives a 15 pt system font. The
            // label takes the size its text measures at that font, so it grows with the text up to
            // the bound.
            const QFont font = uikit::Font::systemFont(number(attributes, "font"));
            const QString text =
                foundation::Bundle::mainBundle().localizedString(attributes.value("id"));
            const QSizeF size = uikit::StringDrawing::sizeWithFont(text, font, QSizeF(200, 400),
                                                                   uikit::LineBreakMode::WordWrap);
            auto* label = new uikit::Label(
                QRectF(QPointF(number(attributes, "x"), number(attributes, "y")), size), page);
            label->setObjectName(QStringLiteral("guideText"));
            label->setFont(font);
            label->setNumberOfLines(0);
            label->setBackgroundColor(Qt::transparent);
            label->setText(text);
        } else {
            // Only a plain file name: a description cannot reach outside the resource folder.
            const QString name = attributes.value("name");
            auto* picture = new uikit::ImageView(frameOf(attributes), page);
            picture->setObjectName(QStringLiteral("guidePicture"));
            // A rejected name still leaves an empty picture view of the element's frame on the
            // page.
            if (!name.contains(QLatin1Char('/')) && name != QLatin1String(".."))
                picture->setImage(uikit::Image::named(name));
        }
    }
    return page;
}
