/*
 * Parses text or bytes into a libxml2 document owned by a DDXMLDocument wrapper, returns its root
 * through the shared wrapper cache, and writes the document back out as UTF-8. The destructor
 * frees the document, but first hands every wrapped top-level tree node and a wrapped DTD to its
 * wrapper, so those wrappers keep live nodes that no longer point at the freed document.
 */
#include "Classes/Support/DDXMLDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {
constexpr const char* kErrorDomain = "DDXMLErrorDomain";
}

DDXMLDocument::~DDXMLDocument() {
    auto* doc = static_cast<xmlDocPtr>(genericPtr_);
    if (doc == nullptr) {
        return;
    }
    // Cleared first so no lookup reaches this dying wrapper through the document.
    doc->_private = nullptr;
    // Tree nodes that still have wrappers survive the document, cut loose.
    xmlNodePtr child = doc->children;
    while (child != nullptr) {
        xmlNodePtr next = child->next;
        if (isTreeNode(child->type)) {
            nodeFree(child);
        } else if (child->type == XML_DTD_NODE && child->_private != nullptr) {
            xmlUnlinkNode(child);
            // Without this, xmlFreeDoc would also free the DTD that its wrapper now owns.
            if (doc->intSubset == reinterpret_cast<xmlDtdPtr>(child)) {
                doc->intSubset = nullptr;
            }
            child->doc = nullptr;
        }
        child = next;
    }
    genericPtr_ = nullptr;
    xmlFreeDoc(doc);
}

std::shared_ptr<DDXMLDocument> DDXMLDocument::initWithXMLString(const QString& xml,
                                                                unsigned options,
                                                                std::optional<DDXMLError>& error) {
    return initWithData(xml.toUtf8(), options, error);
}

std::shared_ptr<DDXMLDocument> DDXMLDocument::initWithData(const QByteArray& data, unsigned,
                                                           std::optional<DDXMLError>& error) {
    initializeOnce();
    // Empty input is reported as code 0 without calling the parser.
    if (data.isEmpty()) {
        error = DDXMLError{kErrorDomain, 0, {}};
        return nullptr;
    }
    // No shared name dictionary: nodes may outlive their document.
    xmlDocPtr doc = xmlReadMemory(data.constData(), static_cast<int>(data.size()), nullptr, nullptr,
                                  XML_PARSE_NOBLANKS | XML_PARSE_NODICT | XML_PARSE_NONET);
    if (doc == nullptr) {
        // The per-thread error handler may have recorded no message, and then the description
        // stays empty.
        const auto detail = lastError();
        error = DDXMLError{kErrorDomain, 1, detail ? detail->localizedDescription : QString()};
        return nullptr;
    }
    error.reset();
    return std::static_pointer_cast<DDXMLDocument>(nodeWithPrimitive(doc));
}

std::shared_ptr<DDXMLElement> DDXMLDocument::rootElement() {
    xmlNodePtr root = xmlDocGetRootElement(static_cast<xmlDocPtr>(genericPtr_));
    return std::static_pointer_cast<DDXMLElement>(nodeWithPrimitive(root));
}

QByteArray DDXMLDocument::XMLDataWithOptions(unsigned options) const {
    return XMLStringWithOptions(options).toUtf8();
}
