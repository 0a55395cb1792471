// Statement documents: the STATEMENT, STATEMENTPART, STATEMENTPARTCONDITION
// and LOCATION elements, written as text and read element by element.
#include "engine/definitions/MetaDataXml.h"
#include "engine/definitions/XmlDom.h"
#include "engine/statements/Statement.h"
#include "foundation/TextRoutines.h"
#include "platform/Exception.h"

#include <QDomElement>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString StatementHeader = u"'Statement' XML document failed to load.\r\n"_s;
const QString PartHeader = u"'Statement Part' XML document failed to load.\r\n"_s;
const QString ConditionHeader = u"'Statement Part Condition' XML document failed to load.\r\n"_s;
const QString LocationHeader = u"'Location' XML document failed to load.\r\n"_s;

QString Attribute(const QString &name, const QString &value)
{
  return u' ' + name + u"=\""_s + XmlEncode(value) + u'"';
}

QString Attribute(const QString &name, int value)
{
  return Attribute(name, QString::number(value));
}

QString BooleanText(bool value)
{
  return BooleanNames[value ? 1 : 0];
}

int IntAttribute(const QDomNode &node, const QString &name, int fallback)
{
  bool ok = false;
  const int value = DomAttribute(node, name).toInt(&ok);
  return ok ? value : fallback;
}

quint8 ByteAttribute(const QDomNode &node, const QString &name, quint8 fallback)
{
  const int value = IntAttribute(node, name, fallback);
  return value >= 0 && value <= 255 ? quint8(value) : fallback;
}

bool TrueAttribute(const QDomNode &node, const QString &name)
{
  return DomAttribute(node, name) == BooleanNames[1];
}

QString ExceptionText(const std::exception &error)
{
  if (auto *exception = dynamic_cast<const TcException *>(&error))
    return exception->Message();
  return QString::fromUtf8(error.what());
}

// The reader's frame: clear, trim, load, read; a failure clears the object
// again and is shown, never passed on.
template <class ClearFn, class ReadFn>
void ReadDocument(const QString &xml, const QString &header, bool oneNode, ClearFn clear, ReadFn read)
{
  clear();
  const QString text = TrimText(xml);
  if (text.isEmpty())
    return;
  try {
    const TcXmlDom dom = LoadXmlDom(text);
    if (!dom.Loaded) {
      if (dom.ErrorCode != 0)
        throw TcException(header + dom.ErrorText());
      return;
    }
    if (oneNode && dom.NodeCount != 1)
      return;
    read(dom.Element());
  } catch (const std::exception &error) {
    clear();
    ReportXmlError(ExceptionText(error));
  }
}

// A nested reader on an element of a document already loaded.
template <class ClearFn, class ReadFn> void ReadNested(ClearFn clear, ReadFn read)
{
  try {
    read();
  } catch (const std::exception &error) {
    clear();
    ReportXmlError(ExceptionText(error));
  }
}

bool IsElementNamed(const QDomNode &node, const QString &name)
{
  return node.isElement() && node.nodeName().compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------- TcLocation

QString TcLocation::GetXML() const
{
  return u"<LOCATION"_s + Attribute(u"TOP"_s, Top) + Attribute(u"LEFT"_s, Left) +
         Attribute(u"HEIGHT"_s, Height) + Attribute(u"WIDTH"_s, Width) + u" />"_s;
}

void TcLocation::SetXML(const QString &xml)
{
  ReadDocument(
      xml, LocationHeader, false, [this] { Clear(); },
      [this](const QDomElement &element) {
        Top = IntAttribute(element, u"TOP"_s, 0);
        Left = IntAttribute(element, u"LEFT"_s, 0);
        Height = IntAttribute(element, u"HEIGHT"_s, 0);
        Width = IntAttribute(element, u"WIDTH"_s, 0);
      });
}

// ---------------------------------------------------------------- TcStatementPart

QString TcStatementPart::GetXML() const
{
  QString xml = u"<STATEMENTPART"_s;
  if (m_partSide != epsNone)
    xml += Attribute(u"PARTSIDE"_s, m_partSide);
  if (!Name().isEmpty())
    xml += Attribute(u"NAME"_s, Name());
  xml += Attribute(u"PARTTYPE"_s, PartType());
  // The sort direction is kept; key marks come back from the schema.
  if (HasFlag(PartFlagDescending))
    xml += Attribute(u"DESCENDING"_s, BooleanText(true));
  if (!m_alias.isEmpty())
    xml += Attribute(u"ALIAS"_s, m_alias);
  if (!m_prefix.isEmpty())
    xml += Attribute(u"PREFIX"_s, m_prefix);
  if (m_columnWidth > 0)
    xml += Attribute(u"COLUMNWIDTH"_s, m_columnWidth);
  if (!m_renamedAs.isEmpty())
    xml += Attribute(u"RENAMEDAS"_s, m_renamedAs);
  if (!m_location->GetIsEmpty())
    xml += Attribute(u"TOP"_s, m_location->Top) + Attribute(u"LEFT"_s, m_location->Left) +
           Attribute(u"HEIGHT"_s, m_location->Height) + Attribute(u"WIDTH"_s, m_location->Width);
  // The schema binds the part to its own table when namesakes stand in
  // other schemas; documents written without it still read.
  if (!m_schemaName.isEmpty())
    xml += Attribute(u"OWNER"_s, m_schemaName);
  xml += Attribute(u"SCHEMATABLE"_s, SchemaTable()) + Attribute(u"SCHEMACOLUMN"_s, SchemaColumn()) + u"/>"_s;
  return xml;
}

void TcStatementPart::SetXML(const QString &xml)
{
  ReadDocument(
      xml, PartHeader, true, [this] { Clear(); },
      [this](const QDomElement &element) { ReadXmlElement(element); });
}

void TcStatementPart::ReadXmlElement(const QDomElement &element)
{
  Clear();
  SetName(DomAttribute(element, u"NAME"_s));
  m_partSide = ByteAttribute(element, u"PARTSIDE"_s, epsNone);
  m_alias = DomAttribute(element, u"ALIAS"_s);
  SetPartType(ByteAttribute(element, u"PARTTYPE"_s, eptNone));
  m_prefix = DomAttribute(element, u"PREFIX"_s);
  // The writer leaves widths of 0 and below out, so a part without the
  // attribute reads back as 0.
  m_columnWidth = IntAttribute(element, u"COLUMNWIDTH"_s, 0);
  m_renamedAs = DomAttribute(element, u"RENAMEDAS"_s);
  m_location->Top = IntAttribute(element, u"TOP"_s, 0);
  m_location->Left = IntAttribute(element, u"LEFT"_s, 0);
  m_location->Width = IntAttribute(element, u"WIDTH"_s, 0);
  m_location->Height = IntAttribute(element, u"HEIGHT"_s, 0);
  m_schemaName = DomAttribute(element, u"OWNER"_s);
  SetSchemaTable(DomAttribute(element, u"SCHEMATABLE"_s));
  SetSchemaColumn(DomAttribute(element, u"SCHEMACOLUMN"_s));
  SetFlag(PartFlagDescending, TrueAttribute(element, u"DESCENDING"_s));
}

// ---------------------------------------------------------------- TcStatementPartCondition

QString TcStatementPartCondition::GetXML() const
{
  QString xml = u"<STATEMENTPARTCONDITION "_s + Attribute(u"OPERATOR"_s, m_operator) +
                Attribute(u"RHS_TYPE"_s, m_rightKind) + Attribute(u"RHS_VALUE"_s, m_rightValue) +
                Attribute(u"RHS_OUTER"_s, BooleanText(m_flags & ConditionRightOuter)) +
                Attribute(u"LHS_OUTER"_s, BooleanText(m_flags & ConditionLeftOuter)) + u'>';
  xml += m_left->GetXML();
  if (m_rightKind == OperandColumn)
    xml += m_right->GetXML();
  return xml + u"</STATEMENTPARTCONDITION>"_s;
}

void TcStatementPartCondition::SetXML(const QString &xml)
{
  ReadDocument(
      xml, ConditionHeader, true, [this] { TcObject::Clear(); },
      [this](const QDomElement &element) { ReadXmlElement(element); });
}

void TcStatementPartCondition::ReadXmlElement(const QDomElement &element)
{
  TcObject::Clear();
  m_operator = ByteAttribute(element, u"OPERATOR"_s, ecpEqual);
  m_leftColumnIndex = -1;
  m_rightColumnIndex = -1;
  m_rightKind = ByteAttribute(element, u"RHS_TYPE"_s, OperandValue);
  m_rightValue = DomAttribute(element, u"RHS_VALUE"_s);
  // The marks are the document's; the style bits stay the statement's.
  m_flags &= TeConditionFlags(~ConditionOuterMarks);
  if (TrueAttribute(element, u"RHS_OUTER"_s))
    m_flags |= ConditionRightOuter;
  if (TrueAttribute(element, u"LHS_OUTER"_s))
    m_flags |= ConditionLeftOuter;
  for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
    if (!IsElementNamed(child, u"STATEMENTPART"_s))
      continue;
    const QString side = DomAttribute(child, u"PARTSIDE"_s);
    TcStatementPart *part = side == u"2"_s ? m_left.get() : side == u"1"_s ? m_right.get() : nullptr;
    if (part)
      ReadNested([part] { part->Clear(); }, [part, &child] { part->ReadXmlElement(child.toElement()); });
  }
}

// ---------------------------------------------------------------- TcStatement

QString TcStatement::GetXML() const
{
  QString items;
  for (TcBag *item : Items())
    if (auto *object = dynamic_cast<TcObject *>(item))
      items += object->GetXML();
  if (items.isEmpty())
    return {};
  return u"<STATEMENT"_s + Attribute(u"DISTINCT"_s, BooleanText(m_distinct)) + u'>' + items +
         u"</STATEMENT>"_s;
}

void TcStatement::SetXML(const QString &xml)
{
  ReadDocument(
      xml, StatementHeader, true, [this] { Clear(); },
      [this](const QDomElement &element) { ReadXmlElement(element); });
}

void TcStatement::ReadXmlElement(const QDomElement &element)
{
  Clear();
  m_distinct = TrueAttribute(element, u"DISTINCT"_s);
  for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
    if (IsElementNamed(child, u"STATEMENTPART"_s)) {
      auto *part = new TcStatementPart(this);
      TcCustomPart::Add(part);
      ReadNested([part] { part->Clear(); }, [part, &child] { part->ReadXmlElement(child.toElement()); });
    } else if (IsElementNamed(child, u"STATEMENTPARTCONDITION"_s)) {
      auto *condition = new TcStatementPartCondition(this);
      TcCustomPart::Add(condition);
      ReadNested([condition] { condition->TcObject::Clear(); },
                 [condition, &child] { condition->ReadXmlElement(child.toElement()); });
    }
  }
}
