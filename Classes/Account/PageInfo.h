#pragma once

#include <QMap>
#include <QString>

#include "Classes/Support/DDXMLNode.h"

namespace uikit {
class View;
}

// One page of the guide as its description gives it: the page's frame and the texts and
// pictures placed on it.
class PageInfo {
  public:
    PageInfo(QMap<QString, QString> frameInfo, DDXMLNode::List pageElements);

    const QMap<QString, QString>& frameInfo() const { return frameInfo_; }
    const DDXMLNode::List& pageElements() const { return pageElements_; }

    // Builds the page: a "Text" child becomes a label of the localised text of its "id" at its
    // origin, wrapped within 200 x 400; any other element a picture of the resource "name" in its
    // frame. The caller owns the view.
    uikit::View* creatViewWithParserPageElements() const;

  private:
    QMap<QString, QString> frameInfo_;
    DDXMLNode::List pageElements_;
};
