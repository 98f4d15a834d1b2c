#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct _xmlNode;
struct _xmlNs;
class DDXMLDocument;
class DDXMLElement;

// An error of the XML classes: domain "DDXMLErrorDomain", libxml2's code or the parser's own
// (0 no data, 1 not well-formed), and libxml2's message.
struct DDXMLError {
    QString domain;
    int code = 0;
    QString localizedDescription;
};

// One node of an XML tree, a light wrapper around one libxml2 object (document, element, text,
// comment, processing instruction, attribute, namespace or DTD). There is at most one wrapper
// per libxml2 object: wrapping an object again returns the existing wrapper. A node that has a
// parent belongs to its parent's tree; releasing the last reference to a wrapper whose object
// has no parent frees the object, while wrapped objects inside it survive, cut loose and owned
// by their own wrappers. Wrappers are not shared between threads.
class DDXMLNode : public std::enable_shared_from_this<DDXMLNode> {
  public:
    enum Kind {
        InvalidKind = 0,
        ElementKind = 1,
        AttributeKind = 2,
        TextKind = 3,
        CDataKind = 4,
        ProcessingInstructionKind = 7,
        CommentKind = 8,
        DocumentKind = 9,
        DTDKind = 14,
        NamespaceKind = 18,
    };
    // Bits of XMLStringWithOptions.
    static constexpr unsigned NodeCompactEmptyElement = 1u << 2;
    static constexpr unsigned NodePrettyPrint = 1u << 17;

    using Ptr = std::shared_ptr<DDXMLNode>;
    using List = std::vector<Ptr>;

    virtual ~DDXMLNode();
    DDXMLNode(const DDXMLNode&) = delete;
    DDXMLNode& operator=(const DDXMLNode&) = delete;

    // The wrapper of a libxml2 object (documents and elements get their own classes).
    static Ptr nodeWithPrimitive(void* primitive);
    // The wrapper of a namespace declared on `nsParent` (null for a free namespace).
    static Ptr nodeWithPrimitive(_xmlNs* ns, _xmlNode* nsParent);

    // New free nodes.
    static std::shared_ptr<DDXMLElement> elementWithName(const QString& name);
    static std::shared_ptr<DDXMLElement> elementWithName(const QString& name,
                                                         const QString& stringValue);
    static std::shared_ptr<DDXMLElement> elementWithName(const QString& name, const List& children,
                                                         const List& attributes);
    static std::shared_ptr<DDXMLElement> elementWithNameURI(const QString& name,
                                                            const QString& uri);
    static Ptr attributeWithName(const QString& name, const QString& stringValue);
    // An empty name makes a default namespace.
    static Ptr namespaceWithName(const QString& name, const QString& stringValue);
    static Ptr textWithStringValue(const QString& text);
    static Ptr commentWithStringValue(const QString& text);
    static Ptr processingInstructionWithName(const QString& name, const QString& stringValue);

    // libxml2's node type (see Kind); 0 when nothing is wrapped.
    int kind() const;
    // The wrapped libxml2 object.
    void* primitive() const { return genericPtr_; }

    // Element or attribute name (qualified), a namespace's prefix ("" for the default one);
    // null for other kinds.
    QString name() const;
    void setName(const QString& name);
    // Namespace: its URI; attribute: its value; tree node: all its text; others null.
    QString stringValue() const;
    // Replaces the text (escaped); on an element, all children become that one text.
    void setStringValue(const QString& text);

    // Child nodes in document order (documents, tree nodes and DTDs; empty for other kinds).
    List children();
    int childCount() const;
    // The child at `index`; null (after a warning) past the end.
    Ptr childAtIndex(unsigned index);
    Ptr parent();
    Ptr nextSibling();
    Ptr previousSibling();
    // Document order: first child, else next sibling, else the next sibling of the nearest
    // ancestor that has one. None for attributes and namespaces.
    Ptr nextNode();
    Ptr previousNode();
    std::shared_ptr<DDXMLDocument> rootDocument();
    // Number of preceding siblings.
    int index() const;
    // Number of ancestors.
    int level() const;

    QString prefix() const;
    QString localName() const;
    // The URI of the node's namespace (elements and attributes).
    QString URI() const;
    // A path to this node: "/name[i]" per element step, "/@name" for attributes,
    // "/namespace::prefix" for namespaces.
    QString XPath() const;

    QString XMLString() const { return XMLStringWithOptions(0); }
    QString description() const { return XMLString(); }
    QString XMLStringWithOptions(unsigned options) const;

    // Evaluates an XPath 1.0 expression with this node as the context node (namespaces
    // declared on the root element are usable by their prefixes). None and `error` on failure.
    std::optional<List> nodesForXPath(const QString& xpath, std::optional<DDXMLError>& error);
    // Takes the node out of its parent; it then belongs to this wrapper.
    void detach();
    // A deep copy, wrapped anew (a namespace without parent).
    Ptr copy() const;

    // The last libxml2 error of the calling thread, or none.
    static std::optional<DDXMLError> lastError();

  protected:
    DDXMLNode(void* primitive, _xmlNode* nsParent);
    static void initializeOnce();
    static bool isTreeNode(int kind);
    static Ptr wrap(void* primitive);
    // Frees a detached tree node, cutting loose every part that still has a wrapper.
    static void nodeFree(_xmlNode* node);
    // Takes a tree node or attribute out of its parent and document to live on its own: the
    // namespaces it uses from outside are declared on it (an attribute owns a copy of its own).
    static void cutLoose(_xmlNode* node);
    // A declaration equal to `like` usable at `element`: the one in scope, else one declared on
    // `element` (under a prefix of its own when that prefix is bound to another URI there).
    static _xmlNs* namespaceAt(_xmlNode* element, _xmlNs* like);
    static void clearNamespaceReferences(_xmlNode* node, _xmlNs* ns);
    friend class DDXMLElement;
    friend class DDXMLDocument;

    void* genericPtr_;
    _xmlNode* nsParentPtr_;
};
