#pragma once
// The expression language of definition documents: literal text mixed with
// references to values of the object being processed, bracketed conditions and
// a little arithmetic. An expression is evaluated in one left-to-right pass over
// its tokens, without a syntax tree.
//
// The evaluator knows nothing of definition or instance trees. The definition
// node that evaluates supplies a TcEvaluationHost (messages, sections, the
// identifier delimiters, the value provider of this evaluation); the object
// evaluated for is seen through a TcEvaluationContext, or is absent.
//
// An evaluation never throws: a failure gives an empty result with ok false and
// one "Fatal Error" message on the host. Callers run the text as SQL, so the
// part gathered before a failure is never handed out.
//
// Numbers are read and written in the C locale, whatever the user's locale.
#include "foundation/TokenStream.h"
#include "foundation/Vocabulary.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One parameter of an evaluation; a parameter reference names it by its whole
// Name, "$" included ("$ID").
struct TcValuePair
{
  QString Name;
  QString Value;
};
using TcValuePairs = QList<TcValuePair>;

// The Value of the first pair whose Name equals name exactly; empty when none.
QString FindValuePair(const TcValuePairs &parameters, const QString &name);

// Answers the value of an unqualified reference (a column of the row being
// read, for instance). It may throw TcException; the failure then becomes a
// message on the host and the reference's value is empty.
using TcValueProvider = std::function<QString(const QString &name)>;

struct TcIdentifierDelimiters
{
  QString Open;
  QString Close;
};

// The evaluating definition node's services.
class TcEvaluationHost
{
public:
  virtual ~TcEvaluationHost() = default;
  // level is a TeMessageLevel; failures are emlFatalError.
  virtual void AddMessage(TeMessageLevel level, const QString &text, const QString &context) = 0;
  virtual bool IsSectionEnabled(const QString &name) const = 0;
  // The evaluated expression belongs to a RULE node: a non-empty result over an
  // instance becomes an alert of that instance.
  virtual bool IsRuleNode() const = 0;
  // Delimiters for sqlname(...); empty texts stand for double quotes.
  virtual TcIdentifierDelimiters IdentifierDelimiters() const { return {}; }
  // The provider installed for this one evaluation, or null. Consulted for
  // every unqualified reference before the context.
  virtual const TcValueProvider *ValueProvider() const { return nullptr; }
  // The escapes of the expression's literal texts are expanded as they are
  // read (ExpandEscapeSequences), so a script's own line breaks and
  // separators are made while the values it inserts stay as they are.
  virtual bool ExpandsLiteralEscapes() const { return false; }
};

// The object an evaluation is about: an instance node or a text list of
// connection-parameter values. The defaults answer as an object that has
// nothing, so an implementation overrides only what it holds.
class TcEvaluationContext
{
public:
  virtual ~TcEvaluationContext() = default;
  virtual bool IsInstance() const { return false; }

  // Instance side. Item names are reference texts such as "COLUMNS.NAME".
  // None of these may create a missing item.
  virtual QString DependencyText() const { return {}; }
  virtual bool HasItem(const QString &name) const
  {
    Q_UNUSED(name);
    return false;
  }
  virtual bool ItemHasState(const QString &name, TeDataState state) const
  {
    Q_UNUSED(name);
    Q_UNUSED(state);
    return false;
  }
  virtual QString ItemPreviousValue(const QString &name) const
  {
    Q_UNUSED(name);
    return {};
  }
  // typeOrQualifier: the evaluation's type text for an unqualified reference,
  // the qualifier after "::" for a qualified one.
  virtual QString FieldValue(const QString &reference, const QString &typeOrQualifier) const
  {
    Q_UNUSED(reference);
    Q_UNUSED(typeOrQualifier);
    return {};
  }
  // Adds an alert whose rule is the host's RULE node.
  virtual void AddRuleResult(const QString &message) { Q_UNUSED(message); }

  // Text-list side: the value for a name, empty when absent.
  virtual QString ListValue(const QString &name) const
  {
    Q_UNUSED(name);
    return {};
  }
};

// Name=Value lines, as a connection profile keeps its parameter values. Names
// ignore letter case; the first line of a name wins; a line without "=" is
// no entry.
class TcTextListContext final : public TcEvaluationContext
{
public:
  explicit TcTextListContext(QStringList lines) : m_lines(std::move(lines)) {}
  QString ListValue(const QString &name) const override;
  const QStringList &Lines() const { return m_lines; }

private:
  QStringList m_lines;
};

// An intermediate value: text, real number or boolean.
class TcExpressionValue final
{
public:
  enum class Kind : quint8 { Text, Number, Boolean };

  TcExpressionValue() = default;
  static TcExpressionValue FromText(QString text);
  static TcExpressionValue FromNumber(double number);
  static TcExpressionValue FromBoolean(bool value);

  Kind GetKind() const { return m_kind; }
  bool IsText() const { return m_kind == Kind::Text; }
  // Only meaningful for the kind it belongs to.
  const QString &TextValue() const { return m_text; }
  double NumberValue() const { return m_number; }
  bool BooleanValue() const { return m_boolean; }

  // Text unchanged, a number by NumberToText, booleans "True" and "False".
  QString ToText() const;
  // For arithmetic: empty text 0, a text that is no number 0.
  double ToNumber() const;

private:
  Kind m_kind = Kind::Text;
  bool m_boolean = false;
  double m_number = 0;
  QString m_text;
};

// The truth rule of "and", "or", "not" and a parenthesised condition: a boolean
// unchanged, a number true when not 0, a text true when not empty (so the text
// "False" is true).
bool ValueToBoolean(const TcExpressionValue &value);

// "<", "<=", "!=", ">", ">=", "=" and "like".
bool IsComparisonToken(int kind);

// Comparison for the operators "<", "<=", "!=", ">", ">=", "=". Texts that
// both read as numbers compare as numbers; a comparison that cannot be made
// (a text that is no number against a number) is false.
bool CompareValues(const TcExpressionValue &left, const TcExpressionValue &right, TeTokenKind op);

// General format with up to 15 significant digits and a point: 3 for 3.0,
// 3.5 for 3.5.
QString NumberToText(double number);
// Reads a decimal number in the C locale (optional sign, fraction and
// exponent, surrounding blanks allowed). False for anything else.
bool TextToNumber(QStringView text, double *number);

struct TcExpressionResult
{
  bool ok = true;
  QString text;

  // The text is an optional minus and digits that fit a signed 32-bit integer.
  bool isInteger() const;
  // The integer form of such a text; 0 otherwise.
  int toInt() const;
};

// An expression's tokens, scanned once: a definition's template is evaluated
// for every instance of a large schema, and scanning it again each time cost
// more than the evaluation. The evaluation reads them as it would read the
// text; where the scan failed (an unterminated quote) or an evaluation reads
// past the end, the text is scanned again from its start, so errors say
// exactly what they said. Never changed once made: threads share it.
class TcExpressionTokens final
{
public:
  explicit TcExpressionTokens(const QString &expression);
  const QString &Text() const { return m_text; }
  // The tokens in order, each as the scan holds it once the ones before were
  // read, with whether the scan had then read past the end; the first is the
  // one a fresh scan starts on. Empty when even the first scan failed.
  struct Step
  {
    TcToken Token;
    bool AtEnd = false;
  };
  const std::vector<Step> &Steps() const { return m_steps; }

private:
  QString m_text;
  std::vector<Step> m_steps;
};

// Evaluates expression for context (null when there is none). typeText is
// handed to the instance's field lookups; parameters answer "$" references.
TcExpressionResult EvaluateExpression(const QString &expression, TcEvaluationHost &host,
                                      TcEvaluationContext *context, const QString &typeText = {},
                                      const TcValuePairs &parameters = {});
// The same over tokens scanned before, for an expression evaluated often.
TcExpressionResult EvaluateExpression(const TcExpressionTokens &expression, TcEvaluationHost &host,
                                      TcEvaluationContext *context, const QString &typeText = {},
                                      const TcValuePairs &parameters = {});
