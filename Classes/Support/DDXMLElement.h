#pragma once

#include "Classes/Support/DDXMLNode.h"

#include <QMap>
#include <QString>

// An element node: its attributes, namespaces and child elements, and editing of them.
// Operations that break the tree's rules (adding a node that already has a parent, or a node
// of the wrong kind) are refused with a warning and change nothing.
class DDXMLElement : public DDXMLNode {
  public:
    using ElementPtr = std::shared_ptr<DDXMLElement>;
    using ElementList = std::vector<ElementPtr>;

    // Parses a document and returns its root element, detached; null and `error` on failure.
    static ElementPtr initWithXMLString(const QString& xml, std::optional<DDXMLError>& error);
    // A new element with a default namespace.
    static ElementPtr elementWithNameXmlns(const QString& name, const QString& ns);

    // Child elements of that qualified name; with a prefix declared in scope, also child
    // elements of that local name in the prefix's namespace.
    ElementList elementsForName(const QString& name);
    // Child elements by local name and namespace URI.
    ElementList elementsForLocalName(const QString& localName, const QString& uri);
    ElementList elementsWithName(const QString& name, const QString& uri) {
        return elementsForLocalName(name, uri);
    }
    // The first of elementsForName / elementsForLocalName, or null.
    ElementPtr elementForName(const QString& name);
    ElementPtr elementForName(const QString& name, const QString& xmlns);

    List attributes();
    // The first attribute of that name, or null.
    Ptr attributeForName(const QString& name);
    // Attribute name to value; a later attribute of the same name replaces an earlier one.
    QMap<QString, QString> attributesAsDictionary();

    // Child editing (children must be free tree nodes; `index` counts tree-node children).
    void addChild(const Ptr& child);
    void insertChild(const Ptr& child, unsigned index);
    void removeChild(const Ptr& child);
    void removeChildAtIndex(unsigned index);
    void removeAllChildren();
    void setChildren(const List& children);

    // Attribute editing (an attribute of the same name is replaced).
    void addAttribute(const Ptr& attribute);
    void addAttributeWithName(const QString& name, const QString& value);
    void removeAttribute(const Ptr& attribute);
    void removeAttributeForName(const QString& name);
    void removeAllAttributes();
    void setAttributes(const List& attributes);

    // Namespaces declared on this element.
    List namespaces();
    Ptr namespaceForPrefix(const QString& prefix);
    // A namespace of the same prefix is replaced; an empty prefix also becomes the element's own.
    void addNamespace(const Ptr& ns);
    void removeNamespace(const Ptr& ns);
    void removeNamespaceForPrefix(const QString& prefix);
    void removeAllNamespaces();
    void setNamespaces(const List& namespaces);
    // The namespace in scope for the prefix of `name` (searching this element, then ancestors).
    Ptr resolveNamespaceForName(const QString& name);
    // The prefix bound to `uri` in scope, or null.
    QString resolvePrefixForNamespaceURI(const QString& uri);
    // The URI of the default namespace declared here, or null; setting replaces it.
    QString xmlns();
    void setXmlns(const QString& uri);

  private:
    friend class DDXMLNode;
    explicit DDXMLElement(void* primitive) : DDXMLNode(primitive, nullptr) {}
    _xmlNode* element() const { return static_cast<_xmlNode*>(genericPtr_); }
    bool acceptsChild(const Ptr& child);
    // Links a free tree node in as a child before `before` (at the end when null).
    void linkChild(_xmlNode* child, _xmlNode* before);
    void releaseChild(_xmlNode* child);
};
