/*
 * Evaluates a small text-template expression language. The text is scanned once into
 * TcExpressionTokens, and Evaluator, a recursive-descent parser, reads those tokens through
 * TcTokenCursor, which falls back to a live TcTokenStream when the recorded tokens run out or an
 * error needs its position. A result is the concatenation of sums built from literals, arithmetic,
 * padding, case and quoting built-ins, and bracketed conditions. References resolve through the
 * host's value provider, the evaluation context or the parameter pairs. EvaluateExpression turns
 * an exception into a fatal host message and, on a rule node with an instance context, records a
 * non-empty result.
 */
#include "engine/definitions/Expression.h"

#include "foundation/TextRoutines.h"
#include "foundation/TokenStream.h"
#include "platform/Exception.h"

#include <charconv>
#include <optional>

using namespace Qt::StringLiterals;

// Case-sensitive lookup; the first pair with the name wins, and an absent name gives an empty
// text.
QString FindValuePair(const TcValuePairs &parameters, const QString &name)
{
  for (const TcValuePair &pair : parameters) {
    if (pair.Name == name)
      return pair.Value;
  }
  return {};
}

// Lines are "name=value" and the name matches in any case, so with the line "Width=10" the name
// "width" gives "10"; only the first '=' splits, and the first matching line wins.
QString TcTextListContext::ListValue(const QString &name) const
{
  for (const QString &line : m_lines) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals >= 0 && QStringView(line).first(equals).compare(name, Qt::CaseInsensitive) == 0)
      return line.mid(equals + 1);
  }
  return {};
}

QString NumberToText(double number)
{
  if (number == 0)
    return u"0"_s; // also for -0
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as "0.3".
  return QString::number(number, 'g', 15);
}

// Accepts only an optional sign, digits with at most one point and an optional exponent, with
// nothing else after trimming; "1.2.3" stops at the second point and fails because text remains.
bool TextToNumber(QStringView text, double *number)
{
  text = text.trimmed();
  qsizetype i = 0;
  const qsizetype size = text.size();
  bool negative = false;
  // The sign is taken off here because from_chars does not accept a leading '+'; for "-1.5e3",
  // "1.5e3" is parsed to 1500 and then negated.
  if (i < size && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  const qsizetype mantissa = i;
  int digits = 0;
  bool point = false;
  for (; i < size; ++i) {
    const char16_t c = text[i].unicode();
    if (c >= u'0' && c <= u'9')
      ++digits;
    else if (c == u'.' && !point)
      point = true;
    else
      break;
  }
  // A lone point or sign has no digits and is rejected, while ".5" and "5." pass.
  if (digits == 0)
    return false;
  if (i < size && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < size && (text[i] == u'+' || text[i] == u'-'))
      ++i;
    const qsizetype exponentDigits = i;
    while (i < size && text[i] >= u'0' && text[i] <= u'9')
      ++i;
    if (i == exponentDigits)
      return false;
  }
  if (i != size)
    return false;
  // Only ASCII is left between mantissa and i; from_chars ignores the locale.
  const QByteArray ascii = text.sliced(mantissa).toLatin1();
  double value = 0;
  const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
  if (error == std::errc::invalid_argument || end != ascii.constData() + ascii.size())
    return false;
  if (error == std::errc::result_out_of_range)
    value = QString::fromLatin1(ascii).toDouble(); // infinity on overflow, 0 on underflow
  *number = negative ? -value : value;
  return true;
}

TcExpressionValue TcExpressionValue::FromText(QString text)
{
  TcExpressionValue value;
  value.m_text = std::move(text);
  return value;
}

TcExpressionValue TcExpressionValue::FromNumber(double number)
{
  TcExpressionValue value;
  value.m_kind = Kind::Number;
  value.m_number = number;
  return value;
}

TcExpressionValue TcExpressionValue::FromBoolean(bool boolean)
{
  TcExpressionValue value;
  value.m_kind = Kind::Boolean;
  value.m_boolean = boolean;
  return value;
}

QString TcExpressionValue::ToText() const
{
  switch (m_kind) {
  case Kind::Number:
    return NumberToText(m_number);
  case Kind::Boolean:
    return m_boolean ? u"True"_s : u"False"_s;
  case Kind::Text:
    break;
  }
  return m_text;
}

double TcExpressionValue::ToNumber() const
{
  switch (m_kind) {
  case Kind::Number:
    return m_number;
  case Kind::Boolean:
    // A text that does not parse also gives 0, so "abc" + 1 is 1.
    return 0; // "True" and "False" are no numbers
  case Kind::Text:
    break;
  }
  double number = 0;
  return TextToNumber(m_text, &number) ? number : 0;
}

// Unlike DecideBoolean, any non-empty text counts as true here, including "False" and "0".
bool ValueToBoolean(const TcExpressionValue &value)
{
  switch (value.GetKind()) {
  case TcExpressionValue::Kind::Boolean:
    return value.BooleanValue();
  case TcExpressionValue::Kind::Number:
    return value.NumberValue() != 0;
  case TcExpressionValue::Kind::Text:
    break;
  }
  return !value.TextValue().isEmpty();
}

bool IsComparisonToken(int kind)
{
  switch (kind) {
  case etkLess:
  case etkLessEqual:
  case etkNotEqual:
  case etkGreater:
  case etkGreaterEqual:
  case etkEqual:
  case etkLike:
    return true;
  default:
    return false;
  }
}

namespace {

using Kind = TcExpressionValue::Kind;

// "Reads as a number" of the comparisons: an integer text or a real text.
bool ReadsAsNumber(const TcExpressionValue &value)
{
  switch (value.GetKind()) {
  case Kind::Number:
    return true;
  case Kind::Boolean:
    return false;
  case Kind::Text:
    break;
  }
  return IsIntegerText(value.TextValue()) || IsRealText(value.TextValue());
}

bool TextIsEmpty(const TcExpressionValue &value)
{
  return value.IsText() && value.TextValue().isEmpty();
}

// A text that does not parse leaves the 0 it starts with.
double NumberOf(const TcExpressionValue &value)
{
  if (value.GetKind() == Kind::Number)
    return value.NumberValue();
  double number = 0;
  TextToNumber(value.TextValue(), &number);
  return number;
}

// A boolean, the text True or False in any case, or a number (true when not 0).
bool DecideBoolean(const TcExpressionValue &value, bool *decision)
{
  switch (value.GetKind()) {
  case Kind::Boolean:
    *decision = value.BooleanValue();
    return true;
  case Kind::Number:
    *decision = value.NumberValue() != 0;
    return true;
  case Kind::Text:
    break;
  }
  const QString &text = value.TextValue();
  if (text.compare(u"True"_s, Qt::CaseInsensitive) == 0) {
    *decision = true;
    return true;
  }
  if (text.compare(u"False"_s, Qt::CaseInsensitive) == 0) {
    *decision = false;
    return true;
  }
  double number = 0;
  if (!TextToNumber(text, &number))
    return false;
  *decision = number != 0;
  return true;
}

template <typename T> int ThreeWay(T a, T b)
{
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The ordering of two values as they are, or false when they cannot be
// compared (a text that is no number against a number).
bool Order(const TcExpressionValue &left, const TcExpressionValue &right, int *order)
{
  const Kind l = left.GetKind();
  const Kind r = right.GetKind();
  // Two texts compare case-sensitively by character code, so "B" < "a".
  if (l == Kind::Text && r == Kind::Text) {
    *order = left.TextValue().compare(right.TextValue(), Qt::CaseSensitive);
    return true;
  }
  if (l == Kind::Boolean || r == Kind::Boolean) {
    bool a = false;
    bool b = false;
    if (!DecideBoolean(left, &a) || !DecideBoolean(right, &b))
      return false;
    *order = ThreeWay(int(a), int(b));
    return true;
  }
  // At least one number: the other must read as a number too.
  if (!ReadsAsNumber(left) || !ReadsAsNumber(right))
    return false;
  *order = ThreeWay(NumberOf(left), NumberOf(right));
  return true;
}

// etkLike reaches the default and gives false; LIKE is only evaluated through Comparison.
bool Apply(int order, TeTokenKind op)
{
  switch (op) {
  case etkLess:
    return order < 0;
  case etkLessEqual:
    return order <= 0;
  case etkNotEqual:
    return order != 0;
  case etkGreater:
    return order > 0;
  case etkGreaterEqual:
    return order >= 0;
  case etkEqual:
    return order == 0;
  default:
    return false;
  }
}

bool PlainEqual(const TcExpressionValue &left, const TcExpressionValue &right)
{
  int order = 0;
  return Order(left, right, &order) && order == 0;
}

} // namespace

// Two texts that both read as numbers compare numerically, so "10" < "9" is false, whereas plain
// text order would make it true.
bool CompareValues(const TcExpressionValue &left, const TcExpressionValue &right, TeTokenKind op)
{
  if (left.GetKind() == right.GetKind()) {
    if (left.IsText() && ReadsAsNumber(left) && ReadsAsNumber(right)) {
      return Apply(ThreeWay(NumberOf(left), NumberOf(right)), op);
    }
  } else if (ReadsAsNumber(left) && TextIsEmpty(right)) {
    return Apply(ThreeWay(NumberOf(left), 0.0), op);
  } else if (ReadsAsNumber(right) && TextIsEmpty(left)) {
    return Apply(ThreeWay(0.0, NumberOf(right)), op);
  }
  int order = 0;
  return Order(left, right, &order) && Apply(order, op);
}

// The text must also fit an int in base 10, so "99999999999" is not an integer.
bool TcExpressionResult::isInteger() const
{
  if (!IsIntegerText(text))
    return false;
  bool fits = false;
  text.toInt(&fits, 10);
  return fits;
}

int TcExpressionResult::toInt() const
{
  if (!IsIntegerText(text))
    return 0;
  bool fits = false;
  const int value = text.toInt(&fits, 10);
  return fits ? value : 0;
}

// The first step is the token the stream starts on; each advance adds one more, marking whether
// the end was reached.
TcExpressionTokens::TcExpressionTokens(const QString &expression) : m_text(expression)
{
  try {
    TcTokenStream stream(expression);
    m_steps.push_back({stream.Current(), stream.AtEnd()});
    while (!stream.AtEnd()) {
      stream.NextToken();
      m_steps.push_back({stream.Current(), stream.AtEnd()});
    }
  } catch (...) {
    // The evaluation that reaches this token scans the text again and fails
    // there, as it always did.
  }
}

namespace {

// Reads the tokens scanned before as a token stream would read the text; past
// them (a scan that failed, a read beyond the end) and for an error's context
// it goes on with a stream of its own, brought to the same token.
class TcTokenCursor final
{
public:
  // Keeps only a reference, so the tokens must outlive the cursor.
  explicit TcTokenCursor(const TcExpressionTokens &tokens) : m_tokens(tokens)
  {
    if (tokens.Steps().empty())
      GoLive();
  }

  const TcToken &Current() const { return m_live ? m_live->Current() : m_tokens.Steps()[m_index].Token; }
  bool AtEnd() const { return m_live ? m_live->AtEnd() : m_tokens.Steps()[m_index].AtEnd; }

  void Match(TeTokenKind kind)
  {
    if (!m_live) {
      // The last recorded step cannot be matched from the record, because the index would leave
      // it; the cursor goes live and the stream itself reads on or reports the mismatch.
      if ((kind == etkAny || kind == Current().Kind) && m_index + 1 < m_tokens.Steps().size()) {
        ++m_index;
        return;
      }
      GoLive();
    }
    m_live->Match(kind);
  }

  QString FormatError(const QString &message)
  {
    if (!m_live)
      GoLive();
    return m_live->FormatError(message);
  }

private:
  // Replays m_index advances so the new stream stands on the same token the record did.
  void GoLive()
  {
    m_live.emplace(m_tokens.Text());
    for (size_t i = 0; i < m_index; ++i)
      m_live->NextToken();
  }

  const TcExpressionTokens &m_tokens;
  size_t m_index = 0;
  std::optional<TcTokenStream> m_live;
};

// The widest text the padding operator makes.
constexpr int MaxPadWidth = 100000;

// Bracket and parenthesis levels an expression may nest; deeper texts fail
// instead of exhausting the stack.
constexpr int MaxNesting = 200;

// Sums and conditions form the grammar; every value read from the cursor is appended as text by
// Run, Branch and parenthesized primaries.
class Evaluator final
{
public:
  Evaluator(const TcExpressionTokens &expression, TcEvaluationHost &host, TcEvaluationContext *context,
            const QString &typeText, const TcValuePairs &parameters)
      : m_stream(expression), m_host(host), m_context(context), m_typeText(typeText), m_parameters(parameters)
  {
  }

  QString Run()
  {
    QString result;
    while (!m_stream.AtEnd())
      Append(result, Sum());
    return result;
  }

private:
  class NestingGuard final
  {
  public:
    // Only Sum and OrCondition take a guard, so the limit counts their nested calls, not tokens.
    explicit NestingGuard(Evaluator &evaluator) : m_evaluator(evaluator)
    {
      if (++m_evaluator.m_depth > MaxNesting)
        throw TcException(m_evaluator.m_stream.FormatError(u"Expression nested too deeply"_s));
    }
    ~NestingGuard() { --m_evaluator.m_depth; }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;

  private:
    Evaluator &m_evaluator;
  };

  static void Append(QString &text, const TcExpressionValue &value)
  {
    if (value.IsText())
      text += value.TextValue();
    else
      text += value.ToText();
  }

  const TcToken &Current() const { return m_stream.Current(); }
  bool At(TeTokenKind kind) const { return Current().Kind == kind; }
  void Next() { m_stream.Match(etkAny); }

  // After a plain word has been consumed: sqlstr, sqlname, odbcval and
  // fileuri are built-ins when "(" follows at once.
  bool AtBuiltinCall(const QString &word, bool quoted) const
  {
    // A blank before "(" makes it no call: "sqlstr (x)" is the word sqlstr followed by a
    // parenthesized primary.
    return !quoted && At(etkLeftParen) && !Current().PrecededByBlank &&
           (word.compare(u"sqlstr"_s, Qt::CaseInsensitive) == 0 ||
            word.compare(u"sqlname"_s, Qt::CaseInsensitive) == 0 ||
            word.compare(u"odbcval"_s, Qt::CaseInsensitive) == 0 ||
            word.compare(u"fileuri"_s, Qt::CaseInsensitive) == 0);
  }

  // "(" sum ")" of a built-in whose name was consumed.
  QString Argument()
  {
    m_stream.Match(etkLeftParen);
    const TcExpressionValue argument = Sum();
    m_stream.Match(etkRightParen);
    return argument.ToText();
  }

  TcExpressionValue Builtin(const QString &name)
  {
    QString text = Argument();
    if (name.compare(u"sqlstr"_s, Qt::CaseInsensitive) == 0) {
      // Doubles quotes, so O'Neil becomes 'O''Neil'.
      text.replace(u'\'', u"''"_s);
      return TcExpressionValue::FromText(u'\'' + text + u'\'');
    }
    if (name.compare(u"odbcval"_s, Qt::CaseInsensitive) == 0)
      return TcExpressionValue::FromText(QuoteOdbcValue(text));
    if (name.compare(u"fileuri"_s, Qt::CaseInsensitive) == 0)
      return TcExpressionValue::FromText(FileUri(text));
    TcIdentifierDelimiters delimiters = m_host.IdentifierDelimiters();
    // Without delimiters from the host, double quotes are used; one missing side copies the other.
    if (delimiters.Open.isEmpty() && delimiters.Close.isEmpty())
      delimiters = {u"\""_s, u"\""_s};
    else if (delimiters.Close.isEmpty())
      delimiters.Close = delimiters.Open;
    else if (delimiters.Open.isEmpty())
      delimiters.Open = delimiters.Close;
    // Close delimiters inside the name are doubled, so with [ and ] the name a]b becomes [a]]b].
    text.replace(delimiters.Close, delimiters.Close + delimiters.Close);
    return TcExpressionValue::FromText(delimiters.Open + text + delimiters.Close);
  }

  // sum: term {("+" | "-") term} ["^" primary]. first is a primary already
  // read by the caller.
  TcExpressionValue Sum(TcExpressionValue *first = nullptr)
  {
    NestingGuard guard(*this);
    TcExpressionValue value = Term(first);
    while (At(etkPlus) || At(etkMinus)) {
      const bool plus = At(etkPlus);
      // Both sides are read as numbers, so non-numeric text counts as 0.
      const double left = value.ToNumber();
      Next();
      const double right = Term(nullptr).ToNumber();
      value = TcExpressionValue::FromNumber(plus ? left + right : left - right);
    }
    // The caret pads the whole sum read so far, once, after all terms.
    if (At(etkCaret)) {
      Next();
      const QString width = Primary().ToText();
      // A width that is not integer text is consumed and ignored, leaving the value unpadded.
      if (IsIntegerText(width)) {
        // The width may come from a database value: a huge one would take
        // the memory of its blanks.
        bool isNumber = false;
        qlonglong n = width.toLongLong(&isNumber, 10);
        // Too long for a number: only its sign matters.
        if (!isNumber)
          n = width.trimmed().startsWith(u'-') ? -1 : MaxPadWidth + 1;
        if (n > MaxPadWidth)
          throw TcException(
              m_stream.FormatError(u"Padding width %1 is larger than %2"_s.arg(width).arg(MaxPadWidth)));
        // A negative width cuts the text away, as it always did.
        if (n != 0)
          value = TcExpressionValue::FromText(PadRight(value.ToText(), int(qMax<qlonglong>(n, -1))));
      }
    }
    return value;
  }

  TcExpressionValue Term(TcExpressionValue *first)
  {
    TcExpressionValue value = first ? std::move(*first) : Primary();
    while (At(etkStar) || At(etkSlash)) {
      const bool multiply = At(etkStar);
      const double left = value.ToNumber();
      Next();
      const double right = Primary().ToNumber();
      // Only division checks for zero; multiplication by 0 just gives 0.
      if (!multiply && right == 0)
        throw TcException(m_stream.FormatError(u"Division by zero"_s));
      value = TcExpressionValue::FromNumber(multiply ? left * right : left / right);
    }
    return value;
  }

  TcExpressionValue Primary()
  {
    const TcToken &token = Current();
    switch (token.Kind) {
    case etkString:
    case etkNumber:
    case etkReal: {
      // Number and real literals also come back as text kind; arithmetic and comparisons parse
      // them again when needed.
      QString text = token.Text;
      const bool quoted = token.Quoted;
      const bool word = token.Kind == etkString;
      Next();
      if (word && AtBuiltinCall(text, quoted))
        return Builtin(text);
      // Only a single pair of surrounding quotes is stripped, and the text "''" keeps both because
      // its size is 2.
      if (text.size() > 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        text = text.sliced(1, text.size() - 2);
      if (m_host.ExpandsLiteralEscapes())
        text = ExpandEscapeSequences(text);
      return TcExpressionValue::FromText(std::move(text));
    }
    case etkLeftParen: {
      // Parentheses in a sum concatenate the sums inside into one text; in a condition, Factor
      // reads them as a nested condition instead.
      Next();
      QString text;
      while (!At(etkRightParen) && !m_stream.AtEnd())
        Append(text, Sum());
      m_stream.Match(etkRightParen);
      return TcExpressionValue::FromText(std::move(text));
    }
    case etkLeftBracket:
      return Bracket();
    case etkUpper:
    case etkLower: {
      const bool upper = token.Kind == etkUpper;
      Next();
      const QString text = Argument();
      return TcExpressionValue::FromText(upper ? text.toUpper() : text.toLower());
    }
    default:
      throw TcException(m_stream.FormatError(
          u"Unexpected keyword: \"%1\" is not recognized as a valid keyword"_s.arg(token.Text)));
    }
  }

  // "[" condition ["?" branch] [":" branch] "]"
  TcExpressionValue Bracket()
  {
    Next();
    TcExpressionValue condition = OrCondition();
    // A bracket without "?" or ":" returns the condition value as it is, so a comparison shows as
    // "True" or "False".
    if (!At(etkQuestion) && !At(etkColon)) {
      m_stream.Match(etkRightBracket);
      return condition;
    }
    bool decision = false;
    // With branches the condition must decide as a boolean, so a text such as "yes" makes the
    // evaluation fail.
    if (!DecideBoolean(condition, &decision)) {
      throw TcException(m_stream.FormatError(u"'%1' is not a valid boolean value"_s.arg(condition.ToText())));
    }
    QString whenTrue;
    QString whenFalse;
    if (At(etkQuestion)) {
      Next();
      Branch(whenTrue);
    }
    if (At(etkColon)) {
      Next();
      Branch(whenFalse);
    }
    m_stream.Match(etkRightBracket);
    // A missing branch leaves an empty text, so "[c ? x]" gives "" when c is false.
    return TcExpressionValue::FromText(decision ? std::move(whenTrue) : std::move(whenFalse));
  }

  void Branch(QString &text)
  {
    // A ':' ends the true branch, so branch text cannot contain a bare colon.
    while (!At(etkColon) && !At(etkRightBracket) && !m_stream.AtEnd())
      Append(text, Sum());
  }

  TcExpressionValue OrCondition()
  {
    NestingGuard guard(*this);
    TcExpressionValue value = AndCondition();
    while (At(etkOr)) {
      Next();
      // Both sides are always evaluated, with no short-circuit, so references on the right are
      // still resolved and their errors still reported.
      const bool right = ValueToBoolean(AndCondition());
      value = TcExpressionValue::FromBoolean(ValueToBoolean(value) || right);
    }
    return value;
  }

  TcExpressionValue AndCondition()
  {
    TcExpressionValue value = Factor();
    while (At(etkAnd)) {
      Next();
      const bool right = ValueToBoolean(Factor());
      value = TcExpressionValue::FromBoolean(ValueToBoolean(value) && right);
    }
    return value;
  }

  TcExpressionValue Factor()
  {
    const TcToken &token = Current();
    switch (token.Kind) {
    case etkString: {
      const QString word = token.Text;
      const bool quoted = token.Quoted;
      Next();
      // A built-in call may start a comparison; any other word is a reference whose value becomes
      // the factor.
      if (AtBuiltinCall(word, quoted)) {
        TcExpressionValue first = Builtin(word);
        return Comparison(Sum(&first));
      }
      return Reference(word);
    }
    case etkLeftParen: {
      Next();
      const bool truth = ValueToBoolean(OrCondition());
      m_stream.Match(etkRightParen);
      return TcExpressionValue::FromBoolean(truth);
    }
    // NOT negates a whole OrCondition, so "not a and b" means not (a and b).
    case etkNot:
      Next();
      return TcExpressionValue::FromBoolean(!ValueToBoolean(OrCondition()));
    default:
      return Comparison(Sum());
    }
  }

  // What may follow the sum that starts a factor.
  TcExpressionValue Comparison(TcExpressionValue left)
  {
    const TeTokenKind op = Current().Kind;
    if (op == etkLike) {
      Next();
      return Like(std::move(left), Sum().ToText());
    }
    if (IsComparisonToken(op)) {
      Next();
      const TcExpressionValue right = Sum();
      return TcExpressionValue::FromBoolean(CompareValues(left, right, op));
    }
    // IN compares every list item with PlainEqual, so text order applies to text literals: "2.0"
    // in (2) is false, while "2.0" = 2 is true through CompareValues.
    if (op == etkIn) {
      Next();
      m_stream.Match(etkLeftParen);
      bool found = PlainEqual(left, Sum());
      while (At(etkComma)) {
        Next();
        if (PlainEqual(left, Sum()))
          found = true;
      }
      m_stream.Match(etkRightParen);
      return TcExpressionValue::FromBoolean(found);
    }
    return left;
  }

  static TcExpressionValue Like(TcExpressionValue left, const QString &pattern)
  {
    // An empty pattern returns the left value unchanged rather than a boolean.
    if (pattern.isEmpty())
      return left;
    const QString subject = left.ToText();
    const QStringView p(pattern);
    bool match = false;
    // Only one '%' at the start or the end counts; a pattern without '%' matches as a prefix, so
    // "abc" like "ab" is true.
    if (p.startsWith(u'%'))
      match = subject.endsWith(p.sliced(1));
    else if (p.endsWith(u'%'))
      match = subject.startsWith(p.chopped(1));
    else
      match = subject.startsWith(p);
    return TcExpressionValue::FromBoolean(match);
  }

  // reference: word {"." word} ["::" word]; the first word was consumed.
  TcExpressionValue Reference(QString name)
  {
    while (At(etkPeriod)) {
      Next();
      name += u'.';
      // Later parts are uppercased but the first word is not, so a.b resolves as "a.B".
      name += Current().Text.toUpper();
      m_stream.Match(etkString);
    }
    QString qualifier;
    if (At(etkDoubleColon)) {
      Next();
      qualifier = Current().Text;
      m_stream.Match(etkString);
    }
    return Resolve(std::move(name), qualifier);
  }

  TcExpressionValue Resolve(QString name, const QString &qualifier)
  {
    if (m_context && name == u"$DEPENDENCIES"_s)
      return TcExpressionValue::FromText(m_context->IsInstance() ? m_context->DependencyText() : QString());
    if (name == u"$SECTION"_s)
      return TcExpressionValue::FromBoolean(m_host.IsSectionEnabled(qualifier));
    // Other names starting with '$' come from the parameter pairs, empty when absent.
    if (name.startsWith(u'$'))
      return TcExpressionValue::FromText(FindValuePair(m_parameters, name));

    if (!qualifier.isEmpty()) {
      if (m_context && m_context->IsInstance()) {
        const TeDataState state = DataStateIndex(qualifier);
        if (state != edsNone)
          return TcExpressionValue::FromBoolean(m_context->HasItem(name) &&
                                                m_context->ItemHasState(name, state));
        if (qualifier.compare(u"PREVIOUS"_s, Qt::CaseInsensitive) == 0)
          return TcExpressionValue::FromText(m_context->HasItem(name) ? m_context->ItemPreviousValue(name)
                                                                      : QString());
        return TcExpressionValue::FromText(m_context->FieldValue(name, qualifier));
      }
      // Without an instance context, a qualified name evaluates to its own text, qualifier
      // dropped.
      return TcExpressionValue::FromText(std::move(name));
    }

    const TcValueProvider *provider = m_host.ValueProvider();
    // With neither a provider nor a context, a plain word is literal text.
    if (!(provider && *provider) && !m_context)
      return TcExpressionValue::FromText(std::move(name));
    try {
      if (provider && *provider)
        return TcExpressionValue::FromText((*provider)(name));
      if (m_context->IsInstance())
        return TcExpressionValue::FromText(m_context->FieldValue(name, m_typeText));
      return TcExpressionValue::FromText(m_context->ListValue(name));
    } catch (const TcException &e) {
      // A failed lookup is reported as a fatal message, and evaluation goes on with an empty
      // value.
      m_host.AddMessage(emlFatalError, e.Message(), name);
    } catch (const std::exception &e) {
      m_host.AddMessage(emlFatalError, QString::fromLocal8Bit(e.what()), name);
    }
    return {};
  }

  TcTokenCursor m_stream;
  TcEvaluationHost &m_host;
  TcEvaluationContext *m_context;
  const QString &m_typeText;
  const TcValuePairs &m_parameters;
  int m_depth = 0;
};

} // namespace

TcExpressionResult EvaluateExpression(const QString &expression, TcEvaluationHost &host,
                                      TcEvaluationContext *context, const QString &typeText,
                                      const TcValuePairs &parameters)
{
  // Scans the text on every call; the overload taking TcExpressionTokens lets a caller scan once
  // and evaluate many times.
  return EvaluateExpression(TcExpressionTokens(expression), host, context, typeText, parameters);
}

TcExpressionResult EvaluateExpression(const TcExpressionTokens &tokens, TcEvaluationHost &host,
                                      TcEvaluationContext *context, const QString &typeText,
                                      const TcValuePairs &parameters)
{
  const QString &expression = tokens.Text();
  TcExpressionResult result;
  QString failure;
  try {
    Evaluator evaluator(tokens, host, context, typeText, parameters);
    result.text = evaluator.Run();
  } catch (const TcException &e) {
    result.ok = false;
    failure = e.Message();
  } catch (const std::exception &e) {
    result.ok = false;
    failure = QString::fromLocal8Bit(e.what());
  }
  if (!result.ok) {
    // On failure nothing was assigned to the result text, so it stays as default-constructed.
    host.AddMessage(emlFatalError, u"Expression '%1' failed: %2"_s.arg(expression, failure), QString());
    return result;
  }
  // Only a non-empty result, on a rule node with an instance context, is recorded as a rule
  // result.
  if (!result.text.isEmpty() && host.IsRuleNode() && context && context->IsInstance())
    context->AddRuleResult(result.text);
  return result;
}
