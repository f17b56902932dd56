/*
 * Turns a format string or a single comparison into a tree of nodes, which can be checked against
 * an entity, evaluated on an object in memory or written as an SQL condition with bound values. A
 * parse error leaves no root but a message: validate() returns it, evaluate() is false and
 * appendSQL() writes a condition that no row meets. Run validate() before asking for SQL, because
 * sqlNode() does not check keys. evalNode() and sqlNode() must change together, or one predicate
 * would select differently in memory and in the store.
 */
#include "platform/coredata/Predicate.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cctype>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"

namespace coredata {

using foundation::Value;

// And and Or nodes need both children and ignore the other fields; a Compare node has no children.
// Finished nodes are held as const, so subtrees can be shared.
struct Predicate::Node {
    enum class Kind { And, Or, Compare };
    Kind kind = Kind::Compare;
    std::shared_ptr<const Node> left, right;
    std::string key;
    Operator op = Operator::Equal;
    Value value;
    bool caseInsensitive = false;
};

using Node = Predicate::Node;

namespace {

// ---- tokens ----

enum class Tok { End, Ident, Text, Number, Argument, LParen, RParen, LBracket, RBracket, Eq, Ne, And, Or };

// Quoted literals travel in value, like numbers and arguments, so parsePrimary() can copy value
// for all three; text is filled for words.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier or literal text
    Value value;       // number or argument value
};

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// These words cannot be keys in a format, in any case: an attribute called "no" has to be queried
// through comparison(), which does not parse.
bool isKeyword(std::string_view w) {
    for (auto k : {"AND", "OR", "CONTAINS", "NIL", "NULL", "YES", "NO", "TRUE", "FALSE"})
        if (sameWord(w, k)) return true;
    return false;
}

class Parser {
public:
    Parser(std::string_view format, const std::vector<Value>& args) : s_(format), args_(args) {}

    // advance() loads the first token. Each parse function then starts on its first token and
    // leaves tok_ just past its last one, so anything but End here is surplus: "a == 1 b" fails at
    // offset 7. Unused arguments fail too, since they suggest that format and values do not match.
    std::shared_ptr<const Node> parse(std::string& error) {
        if (!advance()) return fail(error);
        auto node = parseOr();
        if (!node) return fail(error);
        if (tok_.kind != Tok::End) {
            error_ = "unexpected text at offset " + std::to_string(tokStart_);
            return fail(error);
        }
        if (nextArg_ != args_.size()) {
            error_ = "more arguments than format specifiers";
            return fail(error);
        }
        return node;
    }

private:
    std::shared_ptr<const Node> fail(std::string& error) {
        error = "Unable to parse the format string \"" + std::string(s_) + "\": " + error_;
        return nullptr;
    }

    // Reads the next token into tok_. The end of the text is a token and returns true; false means
    // that error_ has been set.
    bool advance() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        tokStart_ = pos_;
        tok_ = Token{};
        if (pos_ >= s_.size()) return true;
        char c = s_[pos_];
        auto two = [&](char a, char b) { return c == a && pos_ + 1 < s_.size() && s_[pos_ + 1] == b; };
        if (c == '(') { tok_.kind = Tok::LParen; ++pos_; return true; }
        if (c == ')') { tok_.kind = Tok::RParen; ++pos_; return true; }
        if (c == '[') { tok_.kind = Tok::LBracket; ++pos_; return true; }
        if (c == ']') { tok_.kind = Tok::RBracket; ++pos_; return true; }
        if (two('&', '&')) { tok_.kind = Tok::And; pos_ += 2; return true; }
        if (two('|', '|')) { tok_.kind = Tok::Or; pos_ += 2; return true; }
        // Tested before the single '=', which would otherwise split "==" into two Eq tokens and
        // fail where the constant should be.
        if (two('=', '=')) { tok_.kind = Tok::Eq; pos_ += 2; return true; }
        if (two('!', '=')) { tok_.kind = Tok::Ne; pos_ += 2; return true; }
        if (c == '=') { tok_.kind = Tok::Eq; ++pos_; return true; }
        if (c == '%') return argument();
        if (c == '\'' || c == '"') return quoted(c);
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '-' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))))
            return number();
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t b = pos_;
            while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
            tok_.kind = Tok::Ident;
            tok_.text = std::string(s_.substr(b, pos_ - b));
            // The words share their tokens with && and ||. CONTAINS, nil and the boolean words
            // stay Ident, and parsePrimary() reads them by position.
            if (sameWord(tok_.text, "AND")) tok_.kind = Tok::And;
            else if (sameWord(tok_.text, "OR")) tok_.kind = Tok::Or;
            return true;
        }
        error_ = std::string("unexpected character '") + c + "' at offset " + std::to_string(pos_);
        return false;
    }

    // %@ takes the argument as it is; %d and %i, with up to two l's, turn it into an integer
    // first. In "%llld" the third l stands where d or i is due, so it is refused.
    bool argument() {
        ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '@') {
            ++pos_;
            if (!takeArg()) return false;
            tok_.kind = Tok::Argument;
            return true;
        }
        size_t longs = 0;
        while (pos_ < s_.size() && s_[pos_] == 'l' && longs < 2) ++pos_, ++longs;
        if (pos_ < s_.size() && (s_[pos_] == 'd' || s_[pos_] == 'i')) {
            ++pos_;
            if (!takeArg()) return false;
            tok_.value = Value(static_cast<long long>(tok_.value.asInt()));
            tok_.kind = Tok::Argument;
            return true;
        }
        error_ = "unsupported format specifier at offset " + std::to_string(tokStart_);
        return false;
    }

    // Arguments are used up from left to right, so their order must be that of the specifiers.
    bool takeArg() {
        if (nextArg_ >= args_.size()) {
            error_ = "missing argument for the specifier at offset " + std::to_string(tokStart_);
            return false;
        }
        tok_.value = args_[nextArg_++];
        return true;
    }

    // A backslash stands for the character after it, whatever that is: 'it\'s' gives it's, and \n
    // gives a plain n. Reaching the end of the text before the closing quote is an error.
    bool quoted(char q) {
        ++pos_;
        std::string out;
        while (pos_ < s_.size() && s_[pos_] != q) {
            if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) ++pos_;
            out += s_[pos_++];
        }
        if (pos_ >= s_.size()) {
            error_ = "unterminated quoted text at offset " + std::to_string(tokStart_);
            return false;
        }
        ++pos_;
        tok_.kind = Tok::Text;
        tok_.value = Value(std::move(out));
        return true;
    }

    // A point belongs to the number when a digit follows it. "-2.50" is real, while "3." yields
    // the integer 3 and the point then fails in advance() as an unexpected character.
    bool number() {
        size_t b = pos_;
        if (s_[pos_] == '-') ++pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        bool real = false;
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
            real = true;
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        }
        std::string text(s_.substr(b, pos_ - b));
        tok_.kind = Tok::Number;
        tok_.value = real ? Value(Value(text).asDouble()) : Value(static_cast<long long>(Value(text).asInt()));
        return true;
    }

    // Reads its operands through parseAnd(), which makes AND bind tighter: "a == 1 OR b == 2 AND c
    // == 3" groups as a OR (b AND c). Equal operators group from the left, each new node taking
    // the tree so far as its left child.
    std::shared_ptr<const Node> parseOr() {
        auto left = parseAnd();
        while (left && tok_.kind == Tok::Or) {
            if (!advance()) return nullptr;
            auto right = parseAnd();
            if (!right) return nullptr;
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Or;
            n->left = left;
            n->right = right;
            left = n;
        }
        return left;
    }

    std::shared_ptr<const Node> parseAnd() {
        auto left = parsePrimary();
        while (left && tok_.kind == Tok::And) {
            if (!advance()) return nullptr;
            auto right = parsePrimary();
            if (!right) return nullptr;
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::And;
            n->left = left;
            n->right = right;
            left = n;
        }
        return left;
    }

    // Accepts a parenthesized expression or a key, an operator and a constant, in that order. "1
    // == a" fails for want of a key.
    std::shared_ptr<const Node> parsePrimary() {
        if (tok_.kind == Tok::LParen) {
            // Parentheses nest by recursion: a bound keeps a runaway format off the stack's end.
            if (++depth_ > kMaxNesting) {
                error_ = "parentheses nested too deeply at offset " + std::to_string(tokStart_);
                return nullptr;
            }
            if (!advance()) return nullptr;
            auto inner = parseOr();
            --depth_;
            if (!inner) return nullptr;
            if (tok_.kind != Tok::RParen) {
                error_ = "missing ')' at offset " + std::to_string(tokStart_);
                return nullptr;
            }
            if (!advance()) return nullptr;
            return inner;
        }
        if (tok_.kind != Tok::Ident || isKeyword(tok_.text)) {
            error_ = "expected a key at offset " + std::to_string(tokStart_);
            return nullptr;
        }
        auto n = std::make_shared<Node>();
        n->key = tok_.text;
        if (!advance()) return nullptr;
        if (tok_.kind == Tok::Eq) n->op = Predicate::Operator::Equal;
        else if (tok_.kind == Tok::Ne) n->op = Predicate::Operator::NotEqual;
        else if (tok_.kind == Tok::Ident && sameWord(tok_.text, "CONTAINS")) n->op = Predicate::Operator::Contains;
        else {
            error_ = "expected an operator at offset " + std::to_string(tokStart_);
            return nullptr;
        }
        if (!advance()) return nullptr;
        // Options are read after CONTAINS alone, so "a ==[c] 'x'" ends at the bracket with
        // "expected a constant". "[cd]" is refused because of the d.
        if (n->op == Predicate::Operator::Contains && tok_.kind == Tok::LBracket) {
            if (!advance()) return nullptr;
            if (tok_.kind != Tok::Ident) {
                error_ = "expected options at offset " + std::to_string(tokStart_);
                return nullptr;
            }
            for (char c : tok_.text) {
                if (c == 'c' || c == 'C') n->caseInsensitive = true;
                else {
                    error_ = std::string("unsupported option '") + c + "'";
                    return nullptr;
                }
            }
            if (!advance()) return nullptr;
            if (tok_.kind != Tok::RBracket) {
                error_ = "missing ']' at offset " + std::to_string(tokStart_);
                return nullptr;
            }
            if (!advance()) return nullptr;
        }
        // The right side has to be a constant. Another key there, as in "a == b", reaches the
        // Ident case, matches none of its words and is refused.
        switch (tok_.kind) {
            case Tok::Text:
            case Tok::Number:
            case Tok::Argument:
                n->value = tok_.value;
                break;
            case Tok::Ident:
                if (sameWord(tok_.text, "NIL") || sameWord(tok_.text, "NULL")) n->value = Value();
                else if (sameWord(tok_.text, "YES") || sameWord(tok_.text, "TRUE")) n->value = Value(true);
                else if (sameWord(tok_.text, "NO") || sameWord(tok_.text, "FALSE")) n->value = Value(false);
                else {
                    error_ = "expected a constant at offset " + std::to_string(tokStart_);
                    return nullptr;
                }
                break;
            default:
                error_ = "expected a constant at offset " + std::to_string(tokStart_);
                return nullptr;
        }
        if (!advance()) return nullptr;
        return n;
    }

    std::string_view s_;
    const std::vector<Value>& args_;
    size_t nextArg_ = 0;
    size_t pos_ = 0;
    size_t tokStart_ = 0;
    // 100 nested parentheses pass and the 101st is refused. The count drops when an inner
    // expression ends, so groups side by side do not add up.
    static constexpr int kMaxNesting = 100;
    int depth_ = 0;  // open parentheses around the current one
    Token tok_;
    std::string error_;
};

// ---- evaluation ----

bool numericKind(const Value& v) { return v.isNumber() || v.isDate(); }

// Two nils are equal and nil equals nothing else, as with IS in SQL. Integers are compared as
// integers because doubles cannot tell 9007199254740992 from 9007199254740993; once a real or a
// date takes part, both sides are read as doubles.
bool valuesEqual(const Value& a, const Value& b) {
    if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
    if (a.isString() && b.isString()) return *a.string() == *b.string();
    if (numericKind(a) && numericKind(b)) {
        if (a.isReal() || b.isReal() || a.isDate() || b.isDate()) return a.asDouble() == b.asDouble();
        return a.asInt() == b.asInt();
    }
    return false;
}

// Returns an empty string when the tree fits the entity, otherwise the leftmost problem.
// Attributes are looked up before relationships, as in evalNode() and sqlNode(), so a name means
// the same in all three.
std::string checkNode(const Node& n, const EntityDescription& entity) {
    if (n.kind != Node::Kind::Compare) {
        auto l = checkNode(*n.left, entity);
        return l.empty() ? checkNode(*n.right, entity) : l;
    }
    if (int a = entity.attributeIndex(n.key); a >= 0) {
        const auto& attr = entity.attributes()[a];
        if (n.op == Predicate::Operator::Contains && attr.type != AttributeType::String)
            return "CONTAINS needs a text key, not " + n.key;
        if (!coerceToAttribute(n.value, attr.type)) return "the value compared with " + n.key + " is of the wrong kind";
        return {};
    }
    int r = entity.relationshipIndex(n.key);
    if (r < 0) return "keypath " + n.key + " not found in entity " + entity.name();
    const auto& rel = entity.relationships()[r];
    if (rel.toMany) return "to-many key " + n.key + " cannot be compared";
    if (n.op == Predicate::Operator::Contains) return "CONTAINS cannot be used on relationship " + n.key;
    if (n.value.isNil()) return {};
    auto target = n.value.objectAs<ManagedObject>();
    if (!target || target->entity().name() != rel.destinationEntity)
        return "the value compared with " + n.key + " is not a " + rel.destinationEntity;
    return {};
}

bool evalNode(const Node& n, const ManagedObject& object) {
    if (n.kind == Node::Kind::And) return evalNode(*n.left, object) && evalNode(*n.right, object);
    if (n.kind == Node::Kind::Or) return evalNode(*n.left, object) || evalNode(*n.right, object);
    const auto& entity = object.entity();
    if (int a = entity.attributeIndex(n.key); a >= 0) {
        auto constant = coerceToAttribute(n.value, entity.attributes()[a].type);
        // A constant that cannot become the attribute's type makes the comparison false, even for
        // !=. validate() reports this case beforehand.
        if (!constant) return false;
        const Value& stored = object.attributeAt(a);
        switch (n.op) {
            case Predicate::Operator::Equal: return valuesEqual(stored, *constant);
            case Predicate::Operator::NotEqual: return !valuesEqual(stored, *constant);
            case Predicate::Operator::Contains:
                if (!stored.isString() || !constant->isString()) return false;
                return textContains(*stored.string(), *constant->string(), n.caseInsensitive);
        }
        return false;
    }
    int r = entity.relationshipIndex(n.key);
    if (r < 0 || entity.relationships()[r].toMany || n.op == Predicate::Operator::Contains) return false;
    std::shared_ptr<ManagedObject> target;
    if (!n.value.isNil()) {
        target = n.value.objectAs<ManagedObject>();
        if (!target) return false;
    }
    bool same = object.toOneIs(r, target.get());
    return n.op == Predicate::Operator::Equal ? same : !same;
}

// Each comparison adds one ? to sql and one value to binds, from left to right, so the caller must
// bind them in that order. With two attributes, "a == 1 AND b != nil" becomes ("a" IS ? AND "b" IS
// NOT ?) with two values. The parentheses keep the tree's grouping.
void sqlNode(const Node& n, const EntityDescription& entity, const ManagedObjectContext* context, std::string& sql,
             std::vector<Value>& binds) {
    if (n.kind != Node::Kind::Compare) {
        sql += '(';
        sqlNode(*n.left, entity, context, sql, binds);
        sql += n.kind == Node::Kind::And ? " AND " : " OR ";
        sqlNode(*n.right, entity, context, sql, binds);
        sql += ')';
        return;
    }
    std::string column = PersistentStore::quoted(n.key);
    if (int a = entity.attributeIndex(n.key); a >= 0) {
        Value constant = coerceToAttribute(n.value, entity.attributes()[a].type).value_or(Value());
        // IS and IS NOT treat NULL as an ordinary value. With <> a row whose column is NULL would
        // drop out of "a != 'x'", although evalNode() accepts it.
        switch (n.op) {
            case Predicate::Operator::Equal: sql += column + " IS ?"; break;
            case Predicate::Operator::NotEqual: sql += column + " IS NOT ?"; break;
            case Predicate::Operator::Contains:
                // The case flag is written as a literal, so this form adds one bound value like
                // the others. The connection that runs the SQL must have ld_contains registered.
                sql += std::string("ld_contains(") + column + ", ?, " + (n.caseInsensitive ? "1" : "0") + ")";
                break;
        }
        binds.push_back(std::move(constant));
        return;
    }
    // A to-one column holds the target's row key. An object that is not a
    // saved row of this context can be the target of no stored row.
    sql += column + (n.op == Predicate::Operator::Equal ? " IS ?" : " IS NOT ?");
    if (n.value.isNil()) {
        binds.emplace_back();
        return;
    }
    auto target = n.value.objectAs<ManagedObject>();
    // Keys of saved rows are above 0 here, so -1 stands for a target no row can have: == then
    // selects nothing, and != selects rows with a NULL column too. The context is compared because
    // a key says nothing about an object of another one.
    bool stored = target && target->primaryKey() > 0 && target->managedObjectContext().get() == context;
    binds.emplace_back(static_cast<long long>(stored ? target->primaryKey() : -1));
}

const char* opText(Predicate::Operator op) {
    switch (op) {
        case Predicate::Operator::Equal: return " == ";
        case Predicate::Operator::NotEqual: return " != ";
        case Predicate::Operator::Contains: return " CONTAINS ";
    }
    return " ? ";
}

}  // namespace

// The result is not null even when parsing fails; the failure shows in validate(). Parser keeps a
// view of format and a reference to arguments, both of which outlive it here.
std::shared_ptr<const Predicate> Predicate::withFormat(std::string_view format, std::vector<Value> arguments) {
    std::shared_ptr<Predicate> p(new Predicate());
    p->format_ = std::string(format);
    Parser parser(format, arguments);
    p->root_ = parser.parse(p->error_);
    if (!p->root_ && p->error_.empty()) p->error_ = "Unable to parse the format string";
    return p;
}

// Nothing is parsed, so key may be a reserved word, and a wrong one is first noticed by
// validate(). format_ is built before key is moved into the node and shows %@ in place of the
// value.
std::shared_ptr<const Predicate> Predicate::comparison(std::string key, Operator op, Value value, bool caseInsensitive) {
    std::shared_ptr<Predicate> p(new Predicate());
    p->format_ = key + opText(op) + "%@";
    auto n = std::make_shared<Node>();
    n->key = std::move(key);
    n->op = op;
    n->value = std::move(value);
    n->caseInsensitive = caseInsensitive;
    p->root_ = n;
    return p;
}

std::string Predicate::validate(const EntityDescription& entity) const {
    if (!root_) return error_;
    return checkNode(*root_, entity);
}

bool Predicate::evaluate(const ManagedObject& object) const { return root_ && evalNode(*root_, object); }

void Predicate::appendSQL(const EntityDescription& entity, const ManagedObjectContext* context, std::string& sql,
                          std::vector<Value>& binds) const {
    if (!root_) {
        // A constant false keeps the surrounding SQL well formed and selects no row, matching
        // evaluate().
        sql += "0";
        return;
    }
    sqlNode(*root_, entity, context, sql, binds);
}

// Without a predicate the list comes back as it is, null entries included; with one, nulls are
// dropped. The order is kept.
std::vector<std::shared_ptr<ManagedObject>> filtered(const std::vector<std::shared_ptr<ManagedObject>>& list,
                                                     const std::shared_ptr<const Predicate>& predicate) {
    if (!predicate) return list;
    std::vector<std::shared_ptr<ManagedObject>> out;
    for (const auto& o : list)
        if (o && predicate->evaluate(*o)) out.push_back(o);
    return out;
}

bool textContains(std::string_view haystack, std::string_view needle, bool caseInsensitive) {
    // find() would report an empty needle at position 0 and so match every text; here it matches
    // none.
    if (needle.empty()) return false;
    if (!caseInsensitive) return haystack.find(needle) != std::string_view::npos;
    icu::UnicodeString h = icu::UnicodeString::fromUTF8(icu::StringPiece(haystack.data(), int32_t(haystack.size())));
    icu::UnicodeString n = icu::UnicodeString::fromUTF8(icu::StringPiece(needle.data(), int32_t(needle.size())));
    // Full case folding can change a text's length, so both sides are folded before the search:
    // "STRASSE" contains "straße", as both become "strasse". Accents still count, and nothing is
    // normalized, so a composed letter differs from the same letter with a combining mark.
    h.foldCase(U_FOLD_CASE_DEFAULT);
    n.foldCase(U_FOLD_CASE_DEFAULT);
    return h.indexOf(n) >= 0;
}

}  // namespace coredata
