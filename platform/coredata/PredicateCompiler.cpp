/*
 * Compiles a predicate's format text into an SQL condition for one entity, in two passes.
 * Tokenizer splits the text into tokens that always end with an End token. Parser then descends
 * through OR, AND, NOT, parenthesised groups and comparisons, building SQL text and appending each
 * value to a binding list numbered in the order the values are met. Attribute names resolve
 * through the entity, and each attribute read is recorded once. Both passes stop at the first
 * problem, which compile reports as InvalidPredicate together with the format text.
 */
#include "platform/coredata/PredicateCompiler.h"

#include "platform/coredata/ManagedObject.h"

#include <QDateTime>

#include <algorithm>

namespace coredata {
namespace {

enum class TokenKind { End, Open, Close, Operator, Placeholder, String, Number, Word, Modifier };

// A token's text is the raw source slice, except for placeholders ("K" or "@"), quoted text
// (unescaped, without quotes) and modifiers (lowercased, without brackets).
struct Token {
    TokenKind kind = TokenKind::End;
    QString text;
};

// Holds a reference to the text, so the text must outlive the tokenizer; compile keeps it alive
// through the predicate.
class Tokenizer {
  public:
    explicit Tokenizer(const QString& text) : text_(text) {}

    // Yields the tokens with a trailing End token, which Parser relies on so that current() never
    // runs past the vector; on the first bad character it yields none and sets `problem`.
    std::optional<std::vector<Token>> run(QString* problem) {
        std::vector<Token> tokens;
        while (true) {
            skipSpace();
            if (pos_ >= text_.size()) {
                tokens.push_back({TokenKind::End, {}});
                return tokens;
            }
            auto token = next(problem);
            if (!token) {
                return std::nullopt;
            }
            tokens.push_back(*token);
        }
    }

  private:
    void skipSpace() {
        while (pos_ < text_.size() && text_[pos_].isSpace()) {
            ++pos_;
        }
    }

    // Reading past the end gives a null QChar, which matches none of the character tests in next.
    QChar peek(qsizetype offset = 0) const {
        return pos_ + offset < text_.size() ? text_[pos_ + offset] : QChar();
    }

    std::optional<Token> next(QString* problem) {
        const QChar c = peek();
        if (c == '(' || c == ')') {
            ++pos_;
            return Token{c == '(' ? TokenKind::Open : TokenKind::Close, c};
        }
        if (c == '%') {
            return placeholder(problem);
        }
        if (c == '\'' || c == '"') {
            return quoted(problem);
        }
        if (c == '[') {
            return modifier(problem);
        }
        // A minus sign starts a number only when a digit follows it, so "-3" is one Number token.
        if (c.isDigit() || (c == '-' && peek(1).isDigit())) {
            return number();
        }
        if (c.isLetter() || c == '_') {
            return word();
        }
        return symbol(problem);
    }

    std::optional<Token> placeholder(QString* problem) {
        // Only %K names an attribute; every other kind becomes a plain value placeholder "@". The
        // argument is taken as given, so %d does not convert a text argument.
        static const QStringList kinds = {"@", "K", "lld", "ld", "lu", "d", "i", "u", "f"};
        for (const QString& kind : kinds) {
            if (text_.mid(pos_ + 1, kind.size()) == kind) {
                pos_ += 1 + kind.size();
                return Token{TokenKind::Placeholder, kind == "K" ? "K" : "@"};
            }
        }
        *problem = QString("unknown placeholder at %1").arg(pos_);
        return std::nullopt;
    }

    // A backslash takes the next character literally: 'it\'s' yields it's. Reaching the end before
    // the closing quote is an error.
    std::optional<Token> quoted(QString* problem) {
        const QChar quote = peek();
        QString value;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != quote) {
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
                ++pos_;
            }
            value.append(text_[pos_++]);
        }
        if (pos_ >= text_.size()) {
            *problem = "unterminated text literal";
            return std::nullopt;
        }
        ++pos_;
        return Token{TokenKind::String, value};
    }

    // The whole bracket content is kept lowercased; Parser only asks whether it contains 'c', so
    // [cd] is case-insensitive too.
    std::optional<Token> modifier(QString* problem) {
        const qsizetype close = text_.indexOf(']', pos_);
        if (close < 0) {
            *problem = "unterminated modifier";
            return std::nullopt;
        }
        const QString inside = text_.mid(pos_ + 1, close - pos_ - 1).toLower();
        pos_ = close + 1;
        return Token{TokenKind::Modifier, inside};
    }

    // The first character, a digit or '-', is consumed unconditionally; digits and dots follow.
    // Parser later reads a token with a dot as a double, e.g. "2.5", and any other as an integer.
    Token number() {
        const qsizetype start = pos_;
        ++pos_;
        while (peek().isDigit() || peek() == '.') {
            ++pos_;
        }
        return Token{TokenKind::Number, text_.mid(start, pos_ - start)};
    }

    // Dots stay inside a word, so "SELF.name" is one token. Keywords such as AND, IN or CONTAINS
    // also arrive as Word tokens.
    Token word() {
        const qsizetype start = pos_;
        while (peek().isLetterOrNumber() || peek() == '_' || peek() == '.') {
            ++pos_;
        }
        return Token{TokenKind::Word, text_.mid(start, pos_ - start)};
    }

    std::optional<Token> symbol(QString* problem) {
        // Two-character symbols come before their one-character prefixes, so "<=" is not read as
        // "<" followed by "=".
        static const QStringList symbols = {"==", "!=", "<>", "<=", "=<", ">=", "=>",
                                            "&&", "||", "=",  "<",  ">",  "!"};
        for (const QString& symbol : symbols) {
            if (text_.mid(pos_, symbol.size()) == symbol) {
                pos_ += symbol.size();
                return Token{TokenKind::Operator, symbol};
            }
        }
        *problem = QString("unexpected character '%1' at %2").arg(peek()).arg(pos_);
        return std::nullopt;
    }

    const QString& text_;
    qsizetype pos_ = 0;
};

// One side of a comparison: a column or a bound value (or a list of values, for IN).
// The row id, which a predicate names "objectID".
const AttributeDescription kRowId{QStringLiteral("Z_PK"), AttributeType::Integer};

// Exactly one side is meaningful: a non-null attribute means a column; otherwise value holds a
// literal or an argument, and isList marks a list argument meant for IN.
struct Operand {
    const AttributeDescription* attribute = nullptr;
    QVariant value;
    bool isList = false;
};

// Holds references to the predicate and the entity, which must outlive it. The binding list is
// shared across the whole expression, so the parameter numbers follow the left-to-right order of
// the text.
class Parser {
  public:
    Parser(std::vector<Token> tokens, const Predicate& predicate, const EntityDescription& entity)
        : tokens_(std::move(tokens)), predicate_(predicate), entity_(entity) {}

    // Text left over after a full expression is an error: "a == 1 b" fails with unexpected 'b'.
    // Any recorded problem wins over a built SQL string.
    std::optional<CompiledPredicate> run(Error* error) {
        auto sql = orExpression();
        if (sql && current().kind != TokenKind::End) {
            fail(QString("unexpected '%1'").arg(current().text));
        }
        if (!problem_.isEmpty()) {
            if (error != nullptr) {
                *error =
                    Error{Error::InvalidPredicate,
                          QString("predicate \"%1\": %2").arg(predicate_.formatText(), problem_)};
            }
            return std::nullopt;
        }
        return CompiledPredicate{*sql, std::move(bindings_), std::move(attributes_)};
    }

  private:
    const Token& current() const { return tokens_[index_]; }
    // Never moves past the End token, keeping current() valid however many tokens a rule consumes.
    void advance() {
        if (current().kind != TokenKind::End) {
            ++index_;
        }
    }
    bool isWord(const char* word) const {
        return current().kind == TokenKind::Word &&
               current().text.compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isOperator(const char* symbol) const {
        return current().kind == TokenKind::Operator && current().text == symbol;
    }
    // Only the first problem is kept, since later ones are usually consequences of it. It returns
    // none so that callers can propagate the failure in one statement.
    std::optional<std::string> fail(const QString& problem) {
        if (problem_.isEmpty()) {
            problem_ = problem;
        }
        return std::nullopt;
    }

    // OR binds loosest, then AND, then NOT. Each combination is wrapped in parentheses, so SQL
    // precedence never reorders it: "a == 1 OR b == 2 AND c == 3" gives (x OR (y AND z)).
    std::optional<std::string> orExpression() {
        auto left = andExpression();
        while (left && (isWord("OR") || isOperator("||"))) {
            advance();
            auto right = andExpression();
            if (!right) {
                return std::nullopt;
            }
            left = "(" + *left + " OR " + *right + ")";
        }
        return left;
    }

    std::optional<std::string> andExpression() {
        auto left = notExpression();
        while (left && (isWord("AND") || isOperator("&&"))) {
            advance();
            auto right = notExpression();
            if (!right) {
                return std::nullopt;
            }
            left = "(" + *left + " AND " + *right + ")";
        }
        return left;
    }

    std::optional<std::string> notExpression() {
        if (isWord("NOT") || isOperator("!")) {
            advance();
            auto inner = notExpression();
            return inner ? std::optional("(NOT " + *inner + ")") : std::nullopt;
        }
        return primary();
    }

    // TRUEPREDICATE and FALSEPREDICATE become the SQL constants 1 and 0.
    std::optional<std::string> primary() {
        if (current().kind == TokenKind::Open) {
            advance();
            auto inner = orExpression();
            if (!inner) {
                return std::nullopt;
            }
            if (current().kind != TokenKind::Close) {
                return fail("missing ')'");
            }
            advance();
            return "(" + *inner + ")";
        }
        if (isWord("TRUEPREDICATE") || isWord("FALSEPREDICATE")) {
            const bool truth = isWord("TRUEPREDICATE");
            advance();
            return std::string(truth ? "1" : "0");
        }
        return comparison();
    }

    // The token is consumed before the switch, so an error message still quotes it; at the end of
    // the input its text is empty.
    std::optional<Operand> operand() {
        const Token token = current();
        advance();
        switch (token.kind) {
            case TokenKind::Placeholder:
                return placeholderOperand(token.text == "K");
            case TokenKind::String:
                return Operand{nullptr, token.text};
            case TokenKind::Number:
                return Operand{nullptr, token.text.contains('.')
                                            ? QVariant(token.text.toDouble())
                                            : QVariant(token.text.toLongLong())};
            case TokenKind::Word:
                return wordOperand(token.text);
            default:
                fail(QString("expected a value or an attribute, found '%1'").arg(token.text));
                return std::nullopt;
        }
    }

    // Arguments are consumed strictly in placeholder order. A QVariantList or QStringList argument
    // is marked as a list, which only IN accepts.
    std::optional<Operand> placeholderOperand(bool isKey) {
        if (argumentIndex_ >= predicate_.arguments().size()) {
            fail("more placeholders than arguments");
            return std::nullopt;
        }
        const QVariant argument = predicate_.arguments().at(argumentIndex_++);
        if (isKey) {
            return keyOperand(argument.toString());
        }
        const bool isList = argument.typeId() == QMetaType::QVariantList ||
                            argument.typeId() == QMetaType::QStringList;
        return Operand{nullptr, argument, isList};
    }

    std::optional<Operand> wordOperand(const QString& word) {
        const QString upper = word.toUpper();
        if (upper == "YES" || upper == "TRUE") {
            return Operand{nullptr, true};
        }
        if (upper == "NO" || upper == "FALSE") {
            return Operand{nullptr, false};
        }
        if (upper == "NIL" || upper == "NULL") {
            return Operand{nullptr, QVariant()};
        }
        return keyOperand(word);
    }

    // The entity's own attributes are looked up first, so an attribute named objectID shadows the
    // row id. The row id is not added to the attributes read.
    std::optional<Operand> keyOperand(QString key) {
        if (key.startsWith("SELF.")) {
            key = key.mid(5);
        }
        const AttributeDescription* attribute = entity_.attribute(key);
        if (attribute == nullptr && key == "objectID") {
            return Operand{&kRowId, {}};
        }
        if (attribute == nullptr) {
            fail(QString("%1 has no attribute \"%2\"").arg(entity_.name(), key));
            return std::nullopt;
        }
        if (std::find(attributes_.begin(), attributes_.end(), attribute->name) ==
            attributes_.end()) {
            attributes_.push_back(attribute->name);
        }
        return Operand{attribute, {}};
    }

    // Converts the value to the storage form of the attribute on the other side, e.g. YES against
    // a Boolean gives 1. When there is no attribute or no conversion, plainValue still turns flags
    // into 0/1 and dates into milliseconds. It returns the 1-based parameter name matching the
    // binding's position.
    std::string bind(const Operand& value, const AttributeDescription* against) {
        QVariant stored = against != nullptr
                              ? PredicateCompiler::storageValue(against->type, value.value)
                              : QVariant();
        if (!stored.isValid()) {
            stored = plainValue(value.value);
        }
        bindings_.push_back(stored);
        return "?" + std::to_string(bindings_.size());
    }

    static QVariant plainValue(const QVariant& value) {
        if (value.typeId() == QMetaType::Bool) {
            return static_cast<qint64>(value.toBool() ? 1 : 0);
        }
        if (value.typeId() == QMetaType::QDateTime) {
            return value.toDateTime().toMSecsSinceEpoch();
        }
        return value;
    }

    std::string sqlFor(const Operand& side, const AttributeDescription* other) {
        return side.attribute != nullptr ? PredicateCompiler::columnName(side.attribute->name)
                                         : bind(side, other);
    }

    // The operator may be a symbol or a word such as CONTAINS. An optional [..] modifier sits
    // between the operator and the right operand.
    std::optional<std::string> comparison() {
        auto left = operand();
        if (!left) {
            return std::nullopt;
        }
        QString op = current().text.toUpper();
        if (current().kind != TokenKind::Operator && current().kind != TokenKind::Word) {
            return fail("expected an operator");
        }
        advance();
        bool caseInsensitive = false;
        if (current().kind == TokenKind::Modifier) {
            caseInsensitive = current().text.contains('c');
            advance();
        }
        auto right = operand();
        if (!right) {
            return std::nullopt;
        }
        if (left->isList || (right->isList && op != "IN")) {
            return fail("a list can only stand on the right of IN");
        }
        return comparisonSql(*left, op, *right, caseInsensitive);
    }

    // The left side is turned into SQL before the right, so its parameter gets the lower number.
    // "age > %d AND name == 'x'" gives ("age" > ?1 AND "name" IS ?2) with two bindings. A literal
    // nil on the right becomes IS NULL or IS NOT NULL with no binding at all.
    std::optional<std::string> comparisonSql(const Operand& left, const QString& op,
                                             const Operand& right, bool caseInsensitive) {
        if (op == "IN") {
            return inSql(left, right);
        }
        const bool nullRight = right.attribute == nullptr && !right.value.isValid();
        const std::string l = sqlFor(left, right.attribute);
        if (nullRight && (op == "==" || op == "=")) {
            return l + " IS NULL";
        }
        if (nullRight && (op == "!=" || op == "<>")) {
            return l + " IS NOT NULL";
        }
        const std::string r = sqlFor(right, left.attribute);
        // IS and IS NOT, unlike = and !=, yield true or false when a side is NULL, so "name !=
        // 'x'" also matches rows whose name is NULL.
        if (op == "==" || op == "=") {
            return l + " IS " + r;
        }
        if (op == "!=" || op == "<>") {
            return l + " IS NOT " + r;
        }
        if (op == "<" || op == "<=" || op == ">" || op == ">=") {
            return l + " " + op.toStdString() + " " + r;
        }
        if (op == "=<" || op == "=>") {
            return l + (op == "=<" ? " <= " : " >= ") + r;
        }
        return textSql(l, op, r, caseInsensitive);
    }

    // With [c] both sides are wrapped in lower(). ENDSWITH reuses the same numbered parameter
    // three times; the empty-suffix case is handled separately, which makes "" match every text.
    std::optional<std::string> textSql(std::string l, const QString& op, std::string r,
                                       bool caseInsensitive) {
        if (caseInsensitive) {
            l = "lower(" + l + ")";
            r = "lower(" + r + ")";
        }
        if (op == "CONTAINS") {
            return "(instr(" + l + ", " + r + ") > 0)";
        }
        if (op == "BEGINSWITH") {
            return "(instr(" + l + ", " + r + ") = 1)";
        }
        if (op == "ENDSWITH") {
            return "(length(" + r + ") = 0 OR substr(" + l + ", -length(" + r + ")) = " + r + ")";
        }
        return fail(QString("unknown operator '%1'").arg(op));
    }

    // An empty list yields the constant 0, matching no row, without binding anything. Each element
    // is bound separately against the column's type: "status IN %@" with [1, 2] gives "status" IN
    // (?1, ?2).
    std::optional<std::string> inSql(const Operand& left, const Operand& right) {
        if (!right.isList || left.attribute == nullptr) {
            return fail("IN needs an attribute on the left and a list on the right");
        }
        const QVariantList values = right.value.toList();
        if (values.isEmpty()) {
            return std::string("0");
        }
        std::string sql = PredicateCompiler::columnName(left.attribute->name) + " IN (";
        for (qsizetype i = 0; i < values.size(); ++i) {
            sql += (i > 0 ? ", " : "") + bind(Operand{nullptr, values[i]}, left.attribute);
        }
        return sql + ")";
    }

    std::vector<Token> tokens_;
    const Predicate& predicate_;
    const EntityDescription& entity_;
    std::vector<QVariant> bindings_;
    std::vector<QString> attributes_;
    qsizetype index_ = 0;
    qsizetype argumentIndex_ = 0;
    QString problem_;
};

}  // namespace

// An empty predicate compiles to the constant 1 with nothing bound, so it matches every row.
std::optional<CompiledPredicate> PredicateCompiler::compile(const Predicate& predicate,
                                                            const EntityDescription& entity,
                                                            Error* error) {
    if (predicate.isEmpty()) {
        return CompiledPredicate{"1", {}, {}};
    }
    QString problem;
    auto tokens = Tokenizer(predicate.formatText()).run(&problem);
    if (!tokens) {
        if (error != nullptr) {
            *error = Error{Error::InvalidPredicate,
                           QString("predicate \"%1\": %2").arg(predicate.formatText(), problem)};
        }
        return std::nullopt;
    }
    return Parser(std::move(*tokens), predicate, entity).run(error);
}

// An invalid result means the value cannot be converted; bind takes that as its cue to fall back
// to plainValue.
QVariant PredicateCompiler::storageValue(AttributeType type, const QVariant& value) {
    const QVariant normalized = normalizedValue(type, value);
    if (!normalized.isValid()) {
        return {};
    }
    switch (type) {
        case AttributeType::Boolean:
            return static_cast<qint64>(normalized.toBool() ? 1 : 0);
        case AttributeType::Date:
            return normalized.toDateTime().toMSecsSinceEpoch();
        default:
            return normalized;
    }
}

// Wraps the attribute name in double quotes as an SQL identifier, e.g. name becomes "name", so
// that names that are SQL keywords still work.
std::string PredicateCompiler::columnName(const QString& attribute) {
    return "\"" + attribute.toStdString() + "\"";
}

}  // namespace coredata
