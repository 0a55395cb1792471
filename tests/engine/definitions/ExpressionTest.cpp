// The expression language of definition documents, evaluated against fake
// hosts and contexts so that no definition or instance tree is needed.
#include "engine/definitions/Expression.h"
#include "platform/Exception.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Records each message instead of reporting it, so tests can check the count, level, text and
// context. rule, delimiters and provider are public settings that a test fills in before
// evaluating.
class FakeHost final : public TcEvaluationHost
{
public:
  struct Message
  {
    TeMessageLevel level;
    QString text;
    QString context;
  };

  // Messages are appended in call order. The Table test expects exactly one for a failing case and
  // none for a passing one.
  void AddMessage(TeMessageLevel level, const QString &text, const QString &context) override
  {
    messages.append({level, text, context});
  }
  // The definition has one section switched off: OLD.
  bool IsSectionEnabled(const QString &name) const override
  {
    // The comparison ignores case, so "old" is switched off too. The cases expect [$SECTION::OLD]
    // to give False and [$SECTION::NEW] to give True.
    return name.compare(u"OLD"_s, Qt::CaseInsensitive) != 0;
  }
  // When true, the RuleAdds test expects an alert for a non-empty result over an instance.
  bool IsRuleNode() const override { return rule; }
  TcIdentifierDelimiters IdentifierDelimiters() const override { return delimiters; }
  // The provider converts to bool. An empty one gives null, so a default-constructed
  // TcValueProvider behaves as no provider.
  const TcValueProvider *ValueProvider() const override { return provider ? &provider : nullptr; }

  QList<Message> messages;
  bool rule = false;
  // Default delimiters: the IdentifierQuoting row with both sides empty expects double quotes.
  TcIdentifierDelimiters delimiters;
  TcValueProvider provider;
};

// An instance node whose fields are "Name=Value" lines: "NAME" for a field
// looked up without type, "NAME::Q" for one looked up with type or qualifier
// Q, "NAME@state" and "NAME@previous" for an item's state and previous value.
class FakeInstance final : public TcEvaluationContext
{
public:
  explicit FakeInstance(QStringList lines) : m_lines(std::move(lines)) {}

  bool IsInstance() const override { return true; }
  // A fixed text, which the $DEPENDENCIES case over an instance expects back.
  QString DependencyText() const override { return u"Dependent upon EMP"_s; }
  // An item exists only when a "NAME@state" line exists. A "NAME" or "NAME@previous" line alone
  // does not make one.
  bool HasItem(const QString &name) const override { return Has(name + u"@state"_s); }
  bool ItemHasState(const QString &name, TeDataState state) const override
  {
    // The flag is set when a state or previous value is requested for an item without a @state
    // line. Evaluate expects it never to be set, so the evaluator must ask HasItem first; for
    // example, [GONE::DELETED] must give False without this call.
    if (!HasItem(name))
      touchedMissingItem = true; // where a tree would make the item
    // DataStateIndex reads the state text: "COL@state=MODIFIED" matches MODIFIED, so
    // [COL::MODIFIED] is True and [COL::db] is False.
    return DataStateIndex(Value(name + u"@state"_s)) == state;
  }
  QString ItemPreviousValue(const QString &name) const override
  {
    if (!HasItem(name))
      touchedMissingItem = true;
    return Value(name + u"@previous"_s);
  }
  QString FieldValue(const QString &reference, const QString &typeOrQualifier) const override
  {
    // FieldValue("COL", "SQL") reads the line "COL::SQL". With an empty qualifier it reads "COL".
    return Value(typeOrQualifier.isEmpty() ? reference : reference + u"::"_s + typeOrQualifier);
  }
  // Alerts are collected in order; the RuleAdds test compares the first one with the result text.
  void AddRuleResult(const QString &message) override { alerts.append(message); }

  // Mutable because ItemHasState and ItemPreviousValue are const.
  mutable bool touchedMissingItem = false;
  QStringList alerts;

private:
  // Compares the text before the first '=' with the name exactly and with case, so "NAME" does not
  // match "name=...".
  bool Has(const QString &name) const
  {
    for (const QString &line : m_lines) {
      if (line.section(u'=', 0, 0) == name)
        return true;
    }
    return false;
  }
  // The first matching line wins. Everything after the first '=' is the value, spaces included:
  // "X= -4.25 " gives " -4.25 ". A missing name gives the same empty text as an empty value.
  QString Value(const QString &name) const
  {
    for (const QString &line : m_lines) {
      if (line.section(u'=', 0, 0) == name)
        return line.section(u'=', 1);
    }
    return {};
  }

  // Each line is "Name=Value". A name may carry "::Q" or "@state"/"@previous" as the class comment
  // describes.
  QStringList m_lines;
};

// Selects what Evaluate passes: a null context, the FakeInstance, or a TcTextListContext built
// from the same values.
enum class Ctx { None, Instance, List };

// One evaluation: on success the expected text; on failure a part of the
// failure message.
struct Case
{
  // When succeeds is false, the expected text is a fragment that the failure message must contain,
  // not a result.
  Case(QString e, QStringList v, QString x, bool succeeds)
      : expression(std::move(e)), values(std::move(v)), expected(std::move(x)), ok(succeeds)
  {
  }

  QString expression;
  QStringList values;
  QString expected;
  bool ok = true;
  // Defaults: an instance context, no parameters, empty type text and no provider. The builder
  // methods below change one of these each.
  Ctx ctx = Ctx::Instance;
  TcValuePairs parameters;
  QString typeText;
  bool provider = false;

  // Each builder returns *this so settings chain onto Gives or Fails, as in
  // Gives(...).In(Ctx::List).With(...).
  Case &In(Ctx c)
  {
    ctx = c;
    return *this;
  }
  Case &With(TcValuePairs p)
  {
    parameters = std::move(p);
    return *this;
  }
  Case &Typed(QString t)
  {
    typeText = std::move(t);
    return *this;
  }
  Case &WithProvider()
  {
    provider = true;
    return *this;
  }
};

// A case that must succeed with exactly this text and no messages.
Case Gives(QString expression, QStringList values, QString expected)
{
  return Case(std::move(expression), std::move(values), std::move(expected), true);
}

// A case that must fail with one fatal message containing messagePart and an empty result.
Case Fails(QString expression, QStringList values, QString messagePart)
{
  return Case(std::move(expression), std::move(values), std::move(messagePart), false);
}

// Answers "p:" and the name; fails for BOOM.
QString ProvideValue(const QString &name)
{
  // BOOM throws TcException. The ProviderFailure test expects the exception to become one message
  // with context "BOOM", while the rest of the expression still evaluates.
  if (name == u"BOOM"_s)
    throw TcException(u"boom"_s);
  return u"p:"_s + name;
}

// A function-local static, built once on first use and shared by every later call.
const QList<Case> &Cases()
{
  // Some expectations show that bare words count as 0 in arithmetic: "SELECT * FROM t" gives "0t"
  // and "x - 3" gives "-3". Texts that do not read as numbers, such as "abc", "2,5" and "inf",
  // also add as 0.
  static const QList<Case> cases = {
      // Primaries: words, quoted texts and numbers are literal text.
      Gives(u"'SELECT * FROM ' [NAME]"_s, {u"NAME=EMP"_s}, u"SELECT * FROM EMP"_s),
      Gives(u"SELECT a FROM t"_s, {}, u"SELECTaFROMt"_s),
      Gives(u"SELECT * FROM t"_s, {}, u"0t"_s),
      Gives(u""_s, {}, u""_s),
      Gives(u"'a' "_s, {}, u"a"_s),
      Gives(u"'a' -- a note\n'b'"_s, {}, u"ab"_s),
      Gives(u"007"_s, {}, u"007"_s),
      Gives(u"3.50"_s, {}, u"3.50"_s),
      Gives(u"-3"_s, {}, u"-3"_s),
      Gives(u"5-3"_s, {}, u"5-3"_s),
      Gives(u"'Zürich ' [NAME]"_s, {u"NAME=Straße"_s}, u"Zürich Straße"_s),
      // Apostrophes around a token's text longer than two characters go.
      Gives(u"\"'x'\""_s, {}, u"x"_s),
      Gives(u"'''ab'''"_s, {}, u"ab"_s),
      Gives(u"\"''\""_s, {}, u"''"_s),
      Gives(u"\"'\""_s, {}, u"'"_s),
      Gives(u"\"'ab\""_s, {}, u"'ab"_s),
      // Parentheses concatenate their sums.
      Gives(u"()"_s, {}, u""_s),
      Gives(u"('a' 'b') 'c'"_s, {}, u"abc"_s),
      Gives(u"upper('abc') lower('DEF') UPPER('x')"_s, {}, u"ABCdefX"_s),
      Gives(u"upper([NAME])"_s, {u"NAME=straße"_s}, u"STRASSE"_s),
      Fails(u"upper('a' 'b')"_s, {}, u") expected"_s),
      Fails(u"upper 'a'"_s, {}, u"( expected"_s),
      // Anything else where a primary belongs.
      Fails(u"a , b"_s, {}, u"Unexpected keyword: \",\" is not recognized as a valid keyword"_s),
      Fails(u")"_s, {}, u"Unexpected keyword: \")\""_s),
      Fails(u"#pragma x"_s, {}, u"Unexpected keyword: \"#pragma\""_s),
      Fails(u"a in b"_s, {}, u"Unexpected keyword: \"in\""_s),
      Fails(u"'abc"_s, {}, u"Unterminated String"_s),
      Fails(u"[NAME"_s, {u"NAME=x"_s}, u"] expected"_s),
      Fails(u"('a'"_s, {}, u") expected"_s),

      // Arithmetic gives numbers, written in general format.
      Gives(u"1 + 2"_s, {}, u"3"_s),
      Gives(u"7/2"_s, {}, u"3.5"_s),
      Gives(u"2 * 3.5"_s, {}, u"7"_s),
      Gives(u"10 - 4 - 3"_s, {}, u"3"_s),
      Gives(u"12 / 2 / 3"_s, {}, u"2"_s),
      Gives(u"2 + 3 * 4"_s, {}, u"14"_s),
      Gives(u"0.1 + 0.2"_s, {}, u"0.3"_s),
      Gives(u"1 / 3"_s, {}, u"0.333333333333333"_s),
      Gives(u"0 * -1"_s, {}, u"0"_s),
      Gives(u"x - 3"_s, {}, u"-3"_s),
      Gives(u"[X] + 1"_s, {u"X="_s}, u"1"_s),
      Gives(u"[X] + 1"_s, {u"X=abc"_s}, u"1"_s),
      Gives(u"[X] + 1"_s, {u"X=2.5"_s}, u"3.5"_s),
      Gives(u"[X] * 2"_s, {u"X=1e3"_s}, u"2000"_s),
      Gives(u"[X] + 0"_s, {u"X=2,5"_s}, u"0"_s),
      Gives(u"[X] + 0"_s, {u"X= -4.25 "_s}, u"-4.25"_s),
      Gives(u"[X] + 0"_s, {u"X=inf"_s}, u"0"_s),
      // Division by zero fails, and nothing gathered before it is handed out.
      Fails(u"10/0"_s, {}, u"Division by zero"_s),
      Fails(u"'DELETE FROM t WHERE id = ' 1/[X]"_s, {u"X="_s}, u"Division by zero"_s),

      // "^" cuts or pads the sum's text.
      Gives(u"[NAME] ^ 5"_s, {u"NAME=AB"_s}, u"AB   "_s),
      Gives(u"[NAME] ^ 5"_s, {u"NAME=ABCDEFG"_s}, u"ABCDE"_s),
      Gives(u"'abc' ^ 0"_s, {}, u"abc"_s),
      Gives(u"'abc' ^ x"_s, {}, u"abc"_s),
      Gives(u"'abc' ^ 1.5"_s, {}, u"abc"_s),
      Gives(u"'abc' ^ -2"_s, {}, u""_s),
      Gives(u"'abc' ^ [N]"_s, {u"N=2"_s}, u"ab"_s),
      Gives(u"'ab' 'cd' ^ 3"_s, {}, u"abcd "_s),
      Gives(u"1 + 2 ^ 3"_s, {}, u"3  "_s),
      // The width is capped: it may come from a database value.
      Gives(u"'x' ^ 100000"_s, {}, u"x"_s + QString(99999, u' ')),
      Fails(u"'x' ^ 100001"_s, {}, u"Padding width 100001 is larger than 100000"_s),
      Fails(u"'x' ^ [N]"_s, {u"N=2000000000"_s}, u"Padding width 2000000000 is larger than 100000"_s),
      Fails(u"'x' ^ 99999999999999999999"_s, {}, u"is larger than 100000"_s),
      Gives(u"'abc' ^ -99999999999"_s, {}, u""_s),
      Gives(u"'abc' ^ -99999999999999999999"_s, {}, u""_s),
      Fails(u"'abc' ^ 2 ^ 1"_s, {}, u"Unexpected keyword: \"^\""_s),

      // Truth for and, or, not and "(" ... ")": a text is true when not empty.
      Gives(u"[[X] and 1]"_s, {u"X=FALSE"_s}, u"True"_s),
      Gives(u"[[X] and [Y]]"_s, {u"X=a"_s, u"Y="_s}, u"False"_s),
      Gives(u"[[X] or [Y]]"_s, {u"X="_s, u"Y="_s}, u"False"_s),
      Gives(u"[[X] or [Y]]"_s, {u"X="_s, u"Y=0"_s}, u"True"_s),
      Gives(u"[not [X]]"_s, {u"X="_s}, u"True"_s),
      Gives(u"[not [X] and [Y]]"_s, {u"X=a"_s, u"Y="_s}, u"True"_s),
      Gives(u"[([X])]"_s, {u"X=False"_s}, u"True"_s),
      Gives(u"[(0)]"_s, {}, u"True"_s),
      Gives(u"[(1 - 1)]"_s, {}, u"False"_s),
      Gives(u"[([X] and [Y]) or ([Y])]"_s, {u"X=a"_s, u"Y=b"_s}, u"True"_s),
      Fails(u"[([X]]"_s, {u"X=a"_s}, u") expected"_s),
      // A bracketed condition alone keeps its value.
      Gives(u"[[X]]"_s, {u"X=abc"_s}, u"abc"_s),
      Gives(u"[X]"_s, {u"X=007"_s}, u"007"_s),

      // The branch decision: booleans, True/False in any case, or numbers.
      Gives(u"[[X] ? 'a' : 'b']"_s, {u"X=FALSE"_s}, u"b"_s),
      Gives(u"[[X] ? 'a' : 'b']"_s, {u"X=true"_s}, u"a"_s),
      Gives(u"[[X] ? 'a' : 'b']"_s, {u"X=1"_s}, u"a"_s),
      Gives(u"[[X] ? 'a' : 'b']"_s, {u"X=0.0"_s}, u"b"_s),
      Gives(u"[X ? 'a' : 'b']"_s, {u"X=True"_s}, u"a"_s),
      Gives(u"[[X] ? 'a']"_s, {u"X=FALSE"_s}, u""_s),
      Gives(u"[[X] : 'b']"_s, {u"X=FALSE"_s}, u"b"_s),
      Gives(u"[[X] : 'b']"_s, {u"X=TRUE"_s}, u""_s),
      Gives(u"[[STATUS] = 'VALID' ? 'on' : 'off']"_s, {u"STATUS=VALID"_s}, u"on"_s),
      Gives(u"[[X] ? 'a' 'b' [Y] : 'c']"_s, {u"X=True"_s, u"Y=z"_s}, u"abz"_s),
      Gives(u"[1 + 1 ? 'two']"_s, {}, u"two"_s),
      Gives(u"'<' [[X] ? [[Y] ? 'yy' : 'yn'] : 'n'] '>'"_s, {u"X=1"_s, u"Y=0"_s}, u"<yn>"_s),
      Fails(u"[[X] ? 'a' : 'b']"_s, {u"X="_s}, u"'' is not a valid boolean value"_s),
      Fails(u"[[X] ? 'a' : 'b']"_s, {u"X=abc"_s}, u"'abc' is not a valid boolean value"_s),
      Fails(u"[[X] ? 'a' : 'b'"_s, {u"X=1"_s}, u"] expected"_s),
      Fails(u"[[X] ? 'a' ? 'b']"_s, {u"X=1"_s}, u"Unexpected keyword: \"?\""_s),
      // Both branches are evaluated.
      Fails(u"[[X] ? [Y] : 10/0]"_s, {u"X=1"_s}, u"Division by zero"_s),

      // Comparisons: texts by character codes, number texts as numbers.
      Fails(u"[NAME = 'X']"_s, {u"NAME=X"_s}, u"] expected"_s),
      Gives(u"[[X] = 5]"_s, {u"X=5.0"_s}, u"True"_s),
      Gives(u"[[X] = 5]"_s, {u"X=abc"_s}, u"False"_s),
      Gives(u"[[X] > 5]"_s, {u"X=abc"_s}, u"True"_s),
      Gives(u"[[X] < 10]"_s, {u"X=9"_s}, u"True"_s),
      Gives(u"[[X] < '10']"_s, {u"X=9"_s}, u"True"_s),
      Gives(u"[[X] < 'b10']"_s, {u"X=b9"_s}, u"False"_s),
      Gives(u"[[X] != 5]"_s, {u"X=5.0"_s}, u"False"_s),
      Gives(u"[[X] >= 'b']"_s, {u"X=a"_s}, u"False"_s),
      Gives(u"[[X] <= 'b']"_s, {u"X=a"_s}, u"True"_s),
      Gives(u"[[X] = 'abc']"_s, {u"X=ABC"_s}, u"False"_s),
      Gives(u"[[X] = 0]"_s, {u"X="_s}, u"False"_s),
      Gives(u"[[X] = -1]"_s, {u"X=-1.0"_s}, u"False"_s),
      Gives(u"[[X] = -1]"_s, {u"X=-1"_s}, u"True"_s),
      // A number against an empty text compares with 0.
      Gives(u"[1 + 1 = [X]]"_s, {u"X="_s}, u"False"_s),
      Gives(u"[1 - 1 = [X]]"_s, {u"X="_s}, u"True"_s),
      Gives(u"[[X] = 1 - 1]"_s, {u"X="_s}, u"True"_s),
      Gives(u"[[X] < 1 - 2]"_s, {u"X="_s}, u"False"_s),
      // A number against a text compares as numbers, or not at all.
      Gives(u"[1 + 1 = [X]]"_s, {u"X=2.0"_s}, u"True"_s),
      Gives(u"[1 + 1 = [X]]"_s, {u"X=abc"_s}, u"False"_s),
      Gives(u"[1 + 1 != [X]]"_s, {u"X=abc"_s}, u"False"_s),
      Gives(u"[1 + 1 < [X]]"_s, {u"X=10"_s}, u"True"_s),
      // Booleans: false below true.
      Gives(u"[[[X] and 1] = [[Y] and 1]]"_s, {u"X=a"_s, u"Y="_s}, u"False"_s),
      Gives(u"[[[X] and 1] > [[Y] and 1]]"_s, {u"X=a"_s, u"Y="_s}, u"True"_s),
      Gives(u"[[[X] and 1] = 'true']"_s, {u"X=a"_s}, u"True"_s),
      Gives(u"[[[X] and 1] = 'yes']"_s, {u"X=a"_s}, u"False"_s),
      Gives(u"[[[X] and 1] != 'yes']"_s, {u"X=a"_s}, u"False"_s),
      Gives(u"[0 = 0 ? 'eq']"_s, {}, u"eq"_s),

      // like: case-sensitive, one "%" at the start or the end.
      Gives(u"[[N] like 'AB%']"_s, {u"N=ABC"_s}, u"True"_s),
      Gives(u"[[N] like 'AB']"_s, {u"N=ABC"_s}, u"True"_s),
      Gives(u"[[N] like '%BC']"_s, {u"N=ABC"_s}, u"True"_s),
      Gives(u"[[N] like 'ab%']"_s, {u"N=ABC"_s}, u"False"_s),
      Gives(u"[[N] like '%AB']"_s, {u"N=ABC"_s}, u"False"_s),
      Gives(u"[[N] like '%BC%']"_s, {u"N=ABC"_s}, u"False"_s),
      Gives(u"[[N] like 'A%C']"_s, {u"N=ABC"_s}, u"False"_s),
      Gives(u"[[N] like '%']"_s, {u"N=ABC"_s}, u"True"_s),
      Gives(u"[[N] like 'X']"_s, {u"N=ABC"_s}, u"False"_s),
      Gives(u"[[N] like '']"_s, {u"N=ABC"_s}, u"ABC"_s),
      Gives(u"[[N] like [P] ? 'y' : 'n']"_s, {u"N=ABC"_s, u"P=A%"_s}, u"y"_s),

      // in: plain equality, every member evaluated.
      Gives(u"[[N] in ('A', 'B')]"_s, {u"N=B"_s}, u"True"_s),
      Gives(u"[[N] in ('A', 'B')]"_s, {u"N=C"_s}, u"False"_s),
      Gives(u"[[N] in ('b')]"_s, {u"N=B"_s}, u"False"_s),
      Gives(u"[[X] in (5)]"_s, {u"X=5.0"_s}, u"False"_s),
      Gives(u"[1 + 4 in (3, 5)]"_s, {}, u"True"_s),
      Gives(u"[[N] in ('A', 'B') ? 'listed' : 'other']"_s, {u"N=A"_s}, u"listed"_s),
      Fails(u"[[N] in ('A' 'B')]"_s, {u"N=B"_s}, u") expected"_s),
      Fails(u"[[N] in 'A']"_s, {u"N=B"_s}, u"( expected"_s),
      Fails(u"[[N] in ('B', 10/0)]"_s, {u"N=B"_s}, u"Division by zero"_s),

      // References on an instance: fields, with the evaluation's type text.
      Gives(u"[NAME]"_s, {u"NAME=EMP"_s}, u"EMP"_s),
      Gives(u"[MISSING]"_s, {}, u""_s),
      Gives(u"['NAME']"_s, {u"NAME=EMP"_s}, u"EMP"_s),
      Gives(u"[COLUMNS.name]"_s, {u"COLUMNS.NAME=ID"_s}, u"ID"_s),
      Gives(u"[cols.name.x]"_s, {u"cols.NAME.X=deep"_s}, u"deep"_s),
      Gives(u"[NAME]"_s, {u"NAME=plain"_s, u"NAME::T=typed"_s}, u"typed"_s).Typed(u"T"_s),
      Fails(u"[A.]"_s, {}, u"string expected"_s),
      Fails(u"[A::]"_s, {}, u"string expected"_s),
      // Parameters: the whole name, case-sensitive.
      Gives(u"[$ID]"_s, {}, u"42"_s).With({{u"$ID"_s, u"42"_s}}),
      Gives(u"[$id]"_s, {}, u""_s).With({{u"$ID"_s, u"42"_s}}),
      Gives(u"[$ID]"_s, {}, u"first"_s).With({{u"$ID"_s, u"first"_s}, {u"$ID"_s, u"second"_s}}),
      Gives(u"[$ID]"_s, {}, u""_s),
      // $DEPENDENCIES and $SECTION.
      Gives(u"[$DEPENDENCIES]"_s, {}, u"Dependent upon EMP"_s),
      Gives(u"[$DEPENDENCIES]"_s, {u"$DEPENDENCIES=listed"_s}, u""_s).In(Ctx::List),
      Gives(u"[$DEPENDENCIES]"_s, {}, u"param"_s).In(Ctx::None).With({{u"$DEPENDENCIES"_s, u"param"_s}}),
      Gives(u"[$SECTION::OLD]"_s, {}, u"False"_s),
      Gives(u"[$SECTION::NEW]"_s, {}, u"True"_s),
      Gives(u"[$SECTION::old ? 'x' : 'y']"_s, {}, u"y"_s).In(Ctx::None),
      Gives(u"[$section::OLD]"_s, {}, u""_s),
      // Qualified references: states, previous values, qualified fields.
      Gives(u"[COL::MODIFIED]"_s, {u"COL@state=MODIFIED"_s}, u"True"_s),
      Gives(u"[COL::db]"_s, {u"COL@state=MODIFIED"_s}, u"False"_s),
      Gives(u"[GONE::DELETED]"_s, {}, u"False"_s),
      Gives(u"[COL::previous]"_s, {u"COL@state=MODIFIED"_s, u"COL@previous=old"_s}, u"old"_s),
      Gives(u"[GONE::PREVIOUS]"_s, {}, u""_s),
      Gives(u"[COL::SQL]"_s, {u"COL=plain"_s, u"COL::SQL=qualified"_s}, u"qualified"_s),
      Gives(u"[COL::SQL]"_s, {u"COL::SQL=qualified"_s}, u"qualified"_s).Typed(u"T"_s),
      // References on a text list, and without a context.
      Gives(u"[user]"_s, {u"USER=scott"_s}, u"scott"_s).In(Ctx::List),
      Gives(u"[host]"_s, {u"USER=scott"_s}, u""_s).In(Ctx::List),
      Gives(u"[USER::X]"_s, {u"USER=scott"_s}, u"USER"_s).In(Ctx::List),
      Gives(u"[NAME]"_s, {}, u"NAME"_s).In(Ctx::None),
      Gives(u"[NAME::X]"_s, {}, u"NAME"_s).In(Ctx::None),
      Gives(u"[COL::MODIFIED]"_s, {}, u"COL"_s).In(Ctx::None),
      // A value provider comes before the context, for unqualified names only.
      Gives(u"[NAME]"_s, {u"NAME=EMP"_s}, u"p:NAME"_s).WithProvider(),
      Gives(u"[NAME]"_s, {}, u"p:NAME"_s).In(Ctx::None).WithProvider(),
      Gives(u"[user]"_s, {u"USER=scott"_s}, u"p:user"_s).In(Ctx::List).WithProvider(),
      Gives(u"[NAME::T]"_s, {u"NAME::T=field"_s}, u"field"_s).WithProvider(),
      Gives(u"[$ID]"_s, {}, u"7"_s).With({{u"$ID"_s, u"7"_s}}).WithProvider(),

      // Built-ins that quote for SQL.
      Gives(u"sqlstr([NAME])"_s, {u"NAME=O'Brien"_s}, u"'O''Brien'"_s),
      Gives(u"'WHERE name = ' sqlstr([NAME])"_s, {u"NAME=x' OR '1'='1"_s},
            u"WHERE name = 'x'' OR ''1''=''1'"_s),
      Gives(u"SQLSTR('x')"_s, {}, u"'x'"_s),
      Gives(u"sqlstr([MISSING])"_s, {}, u"''"_s),
      Gives(u"sqlname([NAME])"_s, {u"NAME=a\"b"_s}, u"\"a\"\"b\""_s),
      Gives(u"sqlname([S]) '.' sqlname([T])"_s, {u"S=public"_s, u"T=Emp Table"_s},
            u"\"public\".\"Emp Table\""_s),
      Gives(u"'Pwd=' odbcval([P]) ';'"_s, {u"P=a;b}c"_s}, u"Pwd={a;b}}c};"_s),
      Gives(u"odbcval([P])"_s, {u"P=secret"_s}, u"secret"_s),
      Gives(u"sqlstr ('x')"_s, {}, u"sqlstrx"_s),
      Gives(u"'sqlstr'('x')"_s, {}, u"sqlstrx"_s),
      Gives(u"[sqlstr([NAME]) like '%EMP''']"_s, {u"NAME=EMP"_s}, u"True"_s),
      Gives(u"[sqlstr([NAME])]"_s, {u"NAME=EMP"_s}, u"'EMP'"_s),
      Fails(u"sqlstr('a' 'b')"_s, {}, u") expected"_s),
  };
  return cases;
}

// Pairs the result with a copy of the messages, because the host is local to Evaluate.
struct Evaluated
{
  TcExpressionResult result;
  QList<FakeHost::Message> messages;
};

Evaluated Evaluate(const Case &c)
{
  // A fresh host for each case keeps messages from one case out of the next.
  FakeHost host;
  if (c.provider)
    host.provider = ProvideValue;
  // Both contexts are built from the same values every time. Only the one chosen by ctx is passed,
  // and the other stays unused.
  FakeInstance instance(c.values);
  TcTextListContext list(c.values);
  TcEvaluationContext *context = nullptr;
  if (c.ctx == Ctx::Instance)
    context = &instance;
  else if (c.ctx == Ctx::List)
    context = &list;
  // Braced initialization evaluates left to right, so host.messages is copied only after
  // EvaluateExpression has added to it.
  Evaluated out{EvaluateExpression(c.expression, host, context, c.typeText, c.parameters), host.messages};
  // Checked for every case, whatever its context, so no expression may ask a missing item for its
  // state or previous value.
  EXPECT_FALSE(instance.touchedMissingItem);
  return out;
}

TEST(ExpressionTest, Table)
{
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.expression.toStdString());
    const Evaluated e = Evaluate(c);
    // A successful case needs ok, the exact text, and no message; the first message is streamed if
    // one appears.
    if (c.ok) {
      EXPECT_TRUE(e.result.ok);
      EXPECT_EQ(e.result.text, c.expected);
      EXPECT_TRUE(e.messages.isEmpty()) << e.messages.value(0).text.toStdString();
      continue;
    }
    // A failure must hand out no text at all, even when earlier parts succeeded, as in "'DELETE
    // FROM t WHERE id = ' 1/[X]".
    EXPECT_FALSE(e.result.ok);
    EXPECT_TRUE(e.result.text.isEmpty()) << e.result.text.toStdString();
    ASSERT_EQ(e.messages.size(), 1);
    const FakeHost::Message &m = e.messages.first();
    EXPECT_EQ(m.level, emlFatalError);
    // The message starts with the whole expression quoted, followed by " failed: ", and contains
    // the case's fragment.
    EXPECT_TRUE(m.text.startsWith(u"Expression '"_s + c.expression + u"' failed: "_s))
        << m.text.toStdString();
    EXPECT_TRUE(m.text.contains(c.expected)) << m.text.toStdString();
    EXPECT_TRUE(m.context.isEmpty());
  }
}

TEST(ExpressionTest, FailureMessageIsTheTokenizersErrorText)
{
  FakeHost host;
  // No context is needed for a tokenizing failure.
  const TcExpressionResult result = EvaluateExpression(u"a , b"_s, host, nullptr);
  EXPECT_FALSE(result.ok);
  ASSERT_EQ(host.messages.size(), 1);
  // The exact text is checked, including the tokenizer's line and column and the CRLF before its
  // explanation.
  EXPECT_EQ(host.messages[0].text, u"Expression 'a , b' failed: ',': Error line[1] col[2]:\r\n"
                                   u"Unexpected keyword: \",\" is not recognized as a valid keyword"_s);

  // Percent signs and placeholders in the expression are not filled in again.
  host.messages.clear();
  EvaluateExpression(u"'%1 %2' 10/0"_s, host, nullptr);
  ASSERT_EQ(host.messages.size(), 1);
  // The literal "%1 %2" must appear in the prefix.
  EXPECT_TRUE(host.messages[0].text.startsWith(u"Expression ''%1 %2' 10/0' failed: "_s));
}

// Checks isInteger and toInt directly on result texts, without evaluating anything.
TEST(ExpressionTest, IntegerFormOfTheResult)
{
  struct Row
  {
    const char *text;
    bool integer;
    int value;
  };
  // Only an optional '-' followed by digits within int range counts; leading zeros are allowed
  // ("007" gives 7). "+5", " 1", "1.0", "-", "" and 2147483648 are rejected, and toInt then gives
  // 0.
  const Row rows[] = {{"007", true, 7},
                      {"42", true, 42},
                      {"-12", true, -12},
                      {"-2147483648", true, -2147483647 - 1},
                      {"2147483647", true, 2147483647},
                      {"2147483648", false, 0},
                      {"99999999999999999999", false, 0},
                      {"", false, 0},
                      {"+5", false, 0},
                      {"1.0", false, 0},
                      {"12a", false, 0},
                      {" 1", false, 0},
                      {"-", false, 0}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    TcExpressionResult result;
    result.text = QString::fromLatin1(row.text);
    EXPECT_EQ(result.isInteger(), row.integer);
    EXPECT_EQ(result.toInt(), row.value);
  }

  FakeHost host;
  // A parameter's value passes through unchanged and reads as an integer.
  const TcExpressionResult id = EvaluateExpression(u"[$ID]"_s, host, nullptr, {}, {{u"$ID"_s, u"42"_s}});
  EXPECT_TRUE(id.isInteger());
  EXPECT_EQ(id.toInt(), 42);
  EXPECT_EQ(id.text, u"42"_s);
}

TEST(ExpressionTest, ProviderFailureIsLocalToTheReference)
{
  FakeHost host;
  host.provider = ProvideValue;
  FakeInstance instance({});
  // BOOM contributes nothing, so the result is "<>" followed by NAME from the provider. The
  // evaluation still succeeds, with the failure as its only message.
  const TcExpressionResult result = EvaluateExpression(u"'<' [BOOM] '>' [NAME]"_s, host, &instance);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.text, u"<>p:NAME"_s);
  ASSERT_EQ(host.messages.size(), 1);
  EXPECT_EQ(host.messages[0].level, emlFatalError);
  EXPECT_EQ(host.messages[0].text, u"boom"_s);
  EXPECT_EQ(host.messages[0].context, u"BOOM"_s);
}

TEST(ExpressionTest, ProviderIsUsedOnlyByTheEvaluationThatSuppliesIt)
{
  FakeInstance instance({u"NAME=from the instance"_s});
  FakeHost withProvider;
  // A lambda converts to TcValueProvider just like ProvideValue does.
  withProvider.provider = [](const QString &name) { return u"row "_s + name; };
  FakeHost without;

  EXPECT_EQ(EvaluateExpression(u"[NAME]"_s, withProvider, &instance).text, u"row NAME"_s);
  EXPECT_EQ(EvaluateExpression(u"[NAME]"_s, without, &instance).text, u"from the instance"_s);
  // An empty function counts as no provider.
  FakeHost emptyFunction;
  emptyFunction.provider = TcValueProvider();
  EXPECT_EQ(EvaluateExpression(u"[NAME]"_s, emptyFunction, &instance).text, u"from the instance"_s);
}

TEST(ExpressionTest, RuleAddsOneAlertForNonEmptyResultsOverInstances)
{
  struct Row
  {
    QString expression;
    QStringList values;
    bool rule;
    int alerts;
  };
  // Per row: the alert is the whole result, including text outside the condition ("X is bad and
  // more"). An empty result, a host that is not a rule, or a failed evaluation adds none.
  const Row rows[] = {
      {u"[[X] = 'bad' ? 'X is ' [X]]"_s, {u"X=bad"_s}, true, 1},
      {u"[[X] = 'bad' ? 'X is ' [X]] ' and more'"_s, {u"X=bad"_s}, true, 1},
      {u"[[X] = 'bad' ? 'X is ' [X]]"_s, {u"X=good"_s}, true, 0},
      {u"[[X] = 'bad' ? 'X is ' [X]]"_s, {u"X=bad"_s}, false, 0},
      {u"'X is ' 1/0"_s, {}, true, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.expression.toStdString());
    FakeHost host;
    host.rule = row.rule;
    FakeInstance instance(row.values);
    const TcExpressionResult result = EvaluateExpression(row.expression, host, &instance);
    ASSERT_EQ(instance.alerts.size(), row.alerts);
    if (row.alerts) {
      // The single alert equals the full result text.
      EXPECT_EQ(instance.alerts[0], result.text);
    }
  }

  // Not over a text list or without a context.
  FakeHost host;
  host.rule = true;
  TcTextListContext list({u"X=bad"_s});
  // Over a text list or with no context, the result text is still returned; there is no instance
  // to receive an alert.
  EXPECT_EQ(EvaluateExpression(u"'alert'"_s, host, &list).text, u"alert"_s);
  EXPECT_EQ(EvaluateExpression(u"'alert'"_s, host, nullptr).text, u"alert"_s);
}

TEST(ExpressionTest, IdentifierQuotingUsesTheHostsDelimiters)
{
  struct Row
  {
    QString open;
    QString close;
    QString expected;
  };
  // The rows show the quoting rules. Both delimiters empty gives double quotes with '"' doubled.
  // "[" "]" doubles only ']'. An empty close reuses the open on both sides ("`"). An empty open
  // with '"' as close gives double quotes.
  const Row rows[] = {
      {u""_s, u""_s, u"\"a]b\"\"c\""_s},
      {u"["_s, u"]"_s, u"[a]]b\"c]"_s},
      {u"`"_s, u""_s, u"`a]b\"c`"_s},
      {u""_s, u"\""_s, u"\"a]b\"\"c\""_s},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.expected.toStdString());
    FakeHost host;
    host.delimiters = {row.open, row.close};
    TcTextListContext list({u"N=a]b\"c"_s});
    EXPECT_EQ(EvaluateExpression(u"sqlname([N])"_s, host, &list).text, row.expected);
  }
}

// Restores the process and Qt locales whatever the test does.
class LocaleGuard final
{
public:
  // The setlocale result is copied into a std::string because later setlocale calls may overwrite
  // the buffer it points to.
  LocaleGuard() : m_numeric(std::setlocale(LC_NUMERIC, nullptr)), m_default(QLocale()) {}
  ~LocaleGuard()
  {
    // Runs even when an ASSERT returns early from the test body, so later tests see the original
    // locales.
    std::setlocale(LC_NUMERIC, m_numeric.c_str());
    QLocale::setDefault(m_default);
  }

private:
  std::string m_numeric;
  QLocale m_default;
};

TEST(ExpressionTest, NumbersIgnoreTheUsersLocale)
{
  LocaleGuard guard;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Tries three spellings and stops at the first one the C library accepts. None may exist, which
  // the test tolerates.
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
    if (std::setlocale(LC_NUMERIC, name))
      break;
  }
  // Whether or not a German C library locale exists here, Qt's default is German.
  ASSERT_EQ(QLocale().decimalPoint(), u","_s);

  struct Row
  {
    QString expression;
    QString x;
    QString expected;
  };
  // "1,5" reads as 0, so a comma is never a decimal separator. 1234567.25 comes back without group
  // separators.
  const Row rows[] = {
      {u"7/2"_s, {}, u"3.5"_s},
      {u"[X] * 2"_s, u"1.5"_s, u"3"_s},
      {u"[X] * 2"_s, u"1,5"_s, u"0"_s},
      {u"[X] + 0"_s, u"1234567.25"_s, u"1234567.25"_s},
      {u"[[X] = 2.5]"_s, u"2.50"_s, u"True"_s},
      {u"[[X] ? 'yes' : 'no']"_s, u"0.0"_s, u"no"_s},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.expression.toStdString());
    FakeHost host;
    FakeInstance instance({u"X="_s + row.x});
    EXPECT_EQ(EvaluateExpression(row.expression, host, &instance).text, row.expected);
  }
  // Numbers print in general format with 15 significant digits: 123456789012345678 gives
  // "1.23456789012346e+17", just as 1/3 gives "0.333333333333333" in the table.
  EXPECT_EQ(NumberToText(-0.5), u"-0.5"_s);
  EXPECT_EQ(NumberToText(1e20), u"1e+20"_s);
  EXPECT_EQ(NumberToText(123456789012345678.0), u"1.23456789012346e+17"_s);
  double number = 0;
  EXPECT_TRUE(TextToNumber(u"2.5", &number));
  EXPECT_EQ(number, 2.5);
  // A comma decimal is rejected even under the German locales set above.
  EXPECT_FALSE(TextToNumber(u"2,5", &number));
}

TEST(ExpressionTest, DeepNestingFailsInsteadOfOverflowingTheStack)
{
  // Each opener repeated 100000 times must fail with one message rather than crash.
  for (const QString &open : {u"["_s, u"("_s, u"[not "_s}) {
    SCOPED_TRACE(open.toStdString());
    FakeHost host;
    const TcExpressionResult result = EvaluateExpression(open.repeated(100000) + u"x"_s, host, nullptr);
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.contains(u"nested too deeply"_s));
  }
  // Reasonable depths still work.
  FakeHost host;
  // Fifty nested brackets around 'x' still evaluate to "x".
  EXPECT_EQ(EvaluateExpression(u"["_s.repeated(50) + u"'x'"_s + u"]"_s.repeated(50), host, nullptr).text,
            u"x"_s);
}

TEST(ExpressionTest, TextListContext)
{
  // Lookup ignores case and the first match wins ("User=scott" over "USER=second"). The value is
  // everything after the first '='. A line without '=' names nothing, and an empty name can be
  // looked up.
  const TcTextListContext list(
      {u"User=scott"_s, u"note without equals"_s, u"USER=second"_s, u"DSN=a=b"_s, u"=empty name"_s});
  EXPECT_FALSE(list.IsInstance());
  EXPECT_EQ(list.ListValue(u"user"_s), u"scott"_s);
  EXPECT_EQ(list.ListValue(u"dsn"_s), u"a=b"_s);
  EXPECT_EQ(list.ListValue(u""_s), u"empty name"_s);
  EXPECT_EQ(list.ListValue(u"note without equals"_s), u""_s);
  EXPECT_EQ(list.ListValue(u"host"_s), u""_s);
}

TEST(ExpressionTest, ComparisonTokens)
{
  // Walks every token kind from 0 to TokenKindCount - 1. Only the six relational kinds and like
  // count as comparisons.
  for (int kind = 0; kind < TokenKindCount; ++kind) {
    const bool expected = kind == etkLess || kind == etkLessEqual || kind == etkNotEqual ||
                          kind == etkGreater || kind == etkGreaterEqual || kind == etkEqual ||
                          kind == etkLike;
    EXPECT_EQ(IsComparisonToken(kind), expected) << kind;
  }
}

} // namespace
