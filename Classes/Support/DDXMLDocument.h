#pragma once

#include "Classes/Support/DDXMLElement.h"

#include <QByteArray>
#include <QString>

// A parsed XML document. Whitespace-only text between elements is dropped while parsing.
class DDXMLDocument : public DDXMLNode {
  public:
    ~DDXMLDocument() override;

    // Parses UTF-8 text; null and `error` (code 0 no data, 1 not well-formed) on failure.
    static std::shared_ptr<DDXMLDocument> initWithXMLString(const QString& xml, unsigned options,
                                                            std::optional<DDXMLError>& error);
    static std::shared_ptr<DDXMLDocument> initWithData(const QByteArray& data, unsigned options,
                                                       std::optional<DDXMLError>& error);
    // The root element, or null.
    std::shared_ptr<DDXMLElement> rootElement();
    // The document as UTF-8 text.
    QByteArray XMLData() const { return XMLDataWithOptions(0); }
    QByteArray XMLDataWithOptions(unsigned options) const;

  private:
    friend class DDXMLNode;
    explicit DDXMLDocument(void* primitive) : DDXMLNode(primitive, nullptr) {}
};
