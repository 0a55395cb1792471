// Translating an instance tree into another product's definition.
#include "DataTestSupport.h"

#include "engine/instances/Translate.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using datatest::Names;
using datatest::Tree;

namespace {

// Source definition: a TABLE with NAME and TABLESPACE fields and a nested COLUMN, plus VIEW and
// SEQUENCE. The trees built below are translated from it into Target, which lacks SEQUENCE and
// TABLESPACE.
const QString Source = uR"(<DEFINITION RDBMS="Source">
  <OBJECT NAME="TABLE">
    <DISPLAY>[NAME]</DISPLAY>
    <FIELD NAME="NAME"/>
    <FIELD NAME="TABLESPACE"/>
    <OBJECT NAME="COLUMN"><DISPLAY>[NAME]</DISPLAY><FIELD NAME="NAME"/><FIELD NAME="TYPE"/></OBJECT>
  </OBJECT>
  <OBJECT NAME="VIEW"><DISPLAY>[NAME]</DISPLAY><FIELD NAME="NAME"/></OBJECT>
  <OBJECT NAME="SEQUENCE"><DISPLAY>[NAME]</DISPLAY><FIELD NAME="NAME"/><FIELD NAME="START"/></OBJECT>
</DEFINITION>)"_s;

// Lacks SEQUENCE and TABLESPACE, upper-cases table names and maps types.
const QString Target = uR"(<DEFINITION RDBMS="Target">
  <OBJECT NAME="table">
    <DISPLAY>[NAME]</DISPLAY>
    <FIELD NAME="NAME" FLAGS="UpperCase"/>
    <OBJECT NAME="COLUMN">
      <DISPLAY>[NAME]</DISPLAY>
      <FIELD NAME="NAME"/>
      <FIELD NAME="TYPE">
        <VALUE NAME="INTEGER" TRANSLATION="int, number"/>
        <VALUE NAME="TEXT" TRANSLATION="varchar2"/>
      </FIELD>
    </OBJECT>
  </OBJECT>
  <OBJECT NAME="VIEW"><DISPLAY>[NAME]</DISPLAY><FIELD NAME="NAME"/></OBJECT>
</DEFINITION>)"_s;

// Searches only the direct children of object, skips items that are not TcData, and returns the
// first whose Name() equals name, or nullptr when none does.
TcData *Field(TcData *object, const QString &name)
{
  for (TcBag *item : object->Items())
    if (auto *child = dynamic_cast<TcData *>(item); child && child->Name() == name)
      return child;
  return nullptr;
}

} // namespace

// Builds table emp with two columns, a sequence, and a view depending on both, then checks what
// Target keeps, renames and maps, and that the source is left as it was.
TEST(TranslateTree, CarriesKnownObjectsValuesAndDependenciesAcross)
{
  Tree source(Source);
  TcData *emp = Tree::Add(&source.Root, source.Def(u"TABLE"_s));
  Tree::Add(emp, source.Def(u"TABLE.NAME"_s), u"emp"_s);
  Tree::Add(emp, source.Def(u"TABLE.TABLESPACE"_s), u"users"_s);
  // Each pair is a column name and a source type. "number" and "varchar2" appear in Target's
  // TRANSLATION lists, so they are expected back as INTEGER and TEXT.
  for (const auto &[name, type] : {std::pair{u"id"_s, u"number"_s}, std::pair{u"name"_s, u"varchar2"_s}}) {
    TcData *column = Tree::Add(emp, source.Def(u"TABLE.COLUMN"_s));
    Tree::Add(column, source.Def(u"TABLE.COLUMN.NAME"_s), name);
    Tree::Add(column, source.Def(u"TABLE.COLUMN.TYPE"_s), type);
  }
  TcData *sequence = Tree::Add(&source.Root, source.Def(u"SEQUENCE"_s));
  Tree::Add(sequence, source.Def(u"SEQUENCE.NAME"_s), u"seq"_s);
  TcData *view = Tree::Add(&source.Root, source.Def(u"VIEW"_s));
  Tree::Add(view, source.Def(u"VIEW.NAME"_s), u"v"_s);
  // Declarations name a value and the definition path it lives at; SetDependencies on the root is
  // called after all of them are declared.
  view->DeclareDependency(u"emp"_s, u"TABLE.NAME"_s);
  view->DeclareDependency(u"seq"_s, u"SEQUENCE.NAME"_s);
  source.Root.SetDependencies();
  // The source is marked edsDB so the end of the test can check that emp keeps that state after
  // translation.
  source.Root.SetState(edsDB);

  Tree target(Target);
  // Fills the target root from the source root, binding each new node to Target's definition and
  // recording its source node in TranslationSource.
  target.Root.Translate(&source.Root);

  EXPECT_EQ(target.Root.MetaData(), &target.Meta);
  EXPECT_EQ(target.Root.TranslationSource(), &source.Root);
  // Only the table and the view come across; the sequence has no Target counterpart.
  ASSERT_EQ(target.Root.GetCount(), 2);
  TcData *table = target.Root.ItemAs<TcData>(0);
  TcData *translatedView = target.Root.ItemAs<TcData>(1);
  EXPECT_EQ(table->MetaData(), target.Def(u"TABLE"_s));
  // The node takes Target's spelling "table" for the object name.
  EXPECT_EQ(table->Name(), u"table"_s);
  EXPECT_EQ(table->TranslationSource(), emp);
  // The Target UpperCase flag turns emp into EMP, and TABLESPACE is absent because Target defines
  // no such field.
  EXPECT_EQ(Names(*table), (QStringList{u"NAME=EMP"_s, u"COLUMN="_s, u"COLUMN="_s}));
  // "number" is one entry of INTEGER's comma-separated TRANSLATION list, so the stored value
  // becomes that VALUE's NAME.
  EXPECT_EQ(Names(*table->ItemAs<TcData>(1)), (QStringList{u"NAME=id"_s, u"TYPE=INTEGER"_s}));
  EXPECT_EQ(Names(*table->ItemAs<TcData>(2)), (QStringList{u"NAME=name"_s, u"TYPE=TEXT"_s}));
  EXPECT_EQ(Field(table->ItemAs<TcData>(1), u"TYPE"_s)->MetaData(), target.Def(u"TABLE.COLUMN.TYPE"_s));

  // Values set on the new nodes leave them MODIFIED; empty object values do
  // not change.
  EXPECT_EQ(Field(table, u"NAME"_s)->GetState(), edsModified);
  // The table itself keeps edsDB: its own value is empty and does not change, unlike its NAME
  // field.
  EXPECT_EQ(table->GetState(), edsDB);

  // The view's declarations come along; the one on the dropped sequence
  // resolves to nothing, the other one finds the upper-cased table name.
  EXPECT_EQ(translatedView->DeclaredDependencies().GetCount(), 2);
  // Two declarations come along, but only the one on emp resolves, and it resolves to the
  // upper-cased name EMP.
  EXPECT_EQ(Names(translatedView->DependsUpon()), QStringList{u"NAME=EMP"_s});
  EXPECT_EQ(translatedView->GetDependencyText(), u"Dependent upon EMP. "_s);
  // The link is also visible from the other side: the table lists the view as depending on it.
  EXPECT_EQ(table->GetDependencyText(), u"Provides support to v. "_s);

  // The source tree is untouched.
  EXPECT_EQ(source.Root.GetCount(), 3);
  EXPECT_EQ(Field(emp, u"NAME"_s)->GetValue(), u"emp"_s);
  EXPECT_EQ(emp->GetState(), edsDB);
}

// A sequence with two fields and a node with no definition are both dropped, so the target root
// stays empty.
TEST(TranslateTree, AnUnknownKindIsDroppedWithItsWholeSubtree)
{
  Tree source(Source);
  TcData *sequence = Tree::Add(&source.Root, source.Def(u"SEQUENCE"_s));
  Tree::Add(sequence, source.Def(u"SEQUENCE.NAME"_s), u"seq"_s);
  Tree::Add(sequence, source.Def(u"SEQUENCE.START"_s), u"1"_s);
  // An unbound node has no definition name to look for.
  auto *loose = new TcData(&source.Root);
  source.Root.Add(loose);

  Tree target(Target);
  target.Root.Translate(&source.Root);
  EXPECT_EQ(target.Root.GetCount(), 0);
  // Even with no children, the XML opens with an INSTANCE element whose META attribute is empty.
  EXPECT_TRUE(target.Root.GetXML().startsWith(u"<INSTANCE META=\"\""_s));
}

// CopyTranslatedChildren puts into its first argument copies of the source's children whose kind
// is found somewhere below the given target definition node.
TEST(TranslateTree, CopyTranslatedChildrenSearchesBelowTheGivenDefinitionNode)
{
  Tree source(Source);
  TcData *emp = Tree::Add(&source.Root, source.Def(u"TABLE"_s));
  TcData *column = Tree::Add(emp, source.Def(u"TABLE.COLUMN"_s));
  Tree::Add(column, source.Def(u"TABLE.COLUMN.TYPE"_s), u"int"_s);

  Tree target(Target);
  // A standalone node bound to Target's TABLE receives the copies.
  TcData table;
  table.SetMetaData(target.Def(u"TABLE"_s));
  CopyTranslatedChildren(&table, target.Def(u"TABLE"_s), emp);
  ASSERT_EQ(table.GetCount(), 1);
  auto *copied = table.ItemAs<TcData>(0);
  EXPECT_EQ(copied->MetaData(), target.Def(u"TABLE.COLUMN"_s));
  // Copying formats but does not translate: that is the last step of a
  // whole translation.
  EXPECT_EQ(Names(*copied), QStringList{u"TYPE=int"_s});
  // Each copied field also records its own source node, not only the copied object.
  EXPECT_EQ(copied->ItemAs<TcData>(0)->TranslationSource(), column->ItemAs<TcData>(0));

  // Nothing below a field of the target definition holds a COLUMN.
  TcData field;
  // VIEW.NAME is a field with nothing below it, so the COLUMN under emp finds no match.
  CopyTranslatedChildren(&field, target.Def(u"VIEW.NAME"_s), emp);
  EXPECT_EQ(field.GetCount(), 0);
}

// The target definition says what it cannot take: objects of a kind it lacks
// that the source scripts are named, an ERROR template refuses an instance
// and names it, and a value mapped to nothing leaves its field out; nothing
// refused is left to be scripted.
TEST(TranslateTree, WhatTheTargetCannotHoldIsReportedAndLeftOut)
{
  // The Description attributes supply the kind names in the warnings ("Sequence", "Exclusion
  // constraint"); SEQUENCE and EXCLUDE carry SCRIPTs, USES has none.
  Tree source(uR"(<DEFINITION RDBMS="Source">
  <OBJECT NAME="TABLE" Description="Table">
    <DISPLAY>[NAME]</DISPLAY>
    <FIELD NAME="NAME"/>
    <SCRIPT TYPE="CREATE">'create table ' [NAME]</SCRIPT>
    <OBJECT NAME="COLUMN"><FIELD NAME="NAME"/><FIELD NAME="DEFAULT"/><FIELD NAME="KIND"/></OBJECT>
    <OBJECT NAME="EXCLUDE" Description="Exclusion constraint"><FIELD NAME="NAME"/><SCRIPT TYPE="CONSTRAINT">'exclude'</SCRIPT></OBJECT>
    <OBJECT NAME="USES"><FIELD NAME="REFID"/></OBJECT>
  </OBJECT>
  <OBJECT NAME="SEQUENCE" Description="Sequence"><DISPLAY>[NAME]</DISPLAY><FIELD NAME="NAME"/><SCRIPT TYPE="CREATE">'create sequence'</SCRIPT></OBJECT>
</DEFINITION>)"_s);
  TcData *emp = Tree::Add(&source.Root, source.Def(u"TABLE"_s));
  Tree::Add(emp, source.Def(u"TABLE.NAME"_s), u"emp"_s);
  // One default matches Target's PATTERN entry with an empty NAME, and the other translates to
  // CURRENT_TIMESTAMP.
  for (const auto &[name, value] : {std::pair{u"id"_s, u"nextval('s')"_s}, std::pair{u"at"_s, u"now()"_s}}) {
    TcData *column = Tree::Add(emp, source.Def(u"TABLE.COLUMN"_s));
    Tree::Add(column, source.Def(u"TABLE.COLUMN.NAME"_s), name);
    Tree::Add(column, source.Def(u"TABLE.COLUMN.DEFAULT"_s), value);
  }
  TcData *exclude = Tree::Add(emp, source.Def(u"TABLE.EXCLUDE"_s));
  Tree::Add(exclude, source.Def(u"TABLE.EXCLUDE.NAME"_s), u"no_overlap"_s);
  // USES is missing from Target too, yet the expected messages name only SEQUENCE and EXCLUDE, so
  // it is dropped without a warning.
  Tree::Add(emp, source.Def(u"TABLE.USES"_s));
  TcData *sequence = Tree::Add(&source.Root, source.Def(u"SEQUENCE"_s));
  Tree::Add(sequence, source.Def(u"SEQUENCE.NAME"_s), u"s"_s);
  // A table named odd makes Target's ERROR template yield text, so the whole instance is refused
  // and only emp remains.
  TcData *odd = Tree::Add(&source.Root, source.Def(u"TABLE"_s));
  Tree::Add(odd, source.Def(u"TABLE.NAME"_s), u"odd"_s);

  Tree target(uR"xml(<DEFINITION RDBMS="Target">
  <OBJECT NAME="TABLE" Description="Table">
    <DISPLAY>[NAME]</DISPLAY>
    <FIELD NAME="NAME"/>
    <ERROR>[[NAME] = 'odd' ? 'Table ' [NAME] ' is odd.' : '']</ERROR>
    <OBJECT NAME="COLUMN">
      <FIELD NAME="NAME"/>
      <FIELD NAME="DEFAULT">
        <VALUE NAME="CURRENT_TIMESTAMP" TRANSLATION="now()"/>
        <VALUE NAME="" PATTERN="nextval\(.*"/>
        <ERROR>[[DEFAULT] = '' ? 'The default ' [DEFAULT::PREVIOUS] ' of ' [TABLE.NAME] '.' [NAME] ' is left out.' : '']</ERROR>
      </FIELD>
    </OBJECT>
  </OBJECT>
</DEFINITION>)xml"_s);
  target.Root.Translate(&source.Root);

  // The last warning quotes nextval('s') through [DEFAULT::PREVIOUS], because the translated
  // DEFAULT is empty; [TABLE.NAME] reaches the owning table's name emp.
  EXPECT_EQ(target.Meta.GetMessagesText(0),
            u"[Warning] Sequence s has no counterpart in Target; it is not translated.\\n"
            "[Warning] Exclusion constraint no_overlap of emp has no counterpart in Target; it is not "
            "translated.\\n"
            "[Warning] Table odd is odd.\\n"
            "[Warning] The default nextval('s') of emp.id is left out.\\n"_s);
  ASSERT_EQ(target.Root.GetCount(), 1);
  TcData *table = target.Root.ItemAs<TcData>(0);
  EXPECT_EQ(Names(*table), (QStringList{u"NAME=emp"_s, u"COLUMN="_s, u"COLUMN="_s}));
  // The id column has no DEFAULT at all: a value mapped to the empty NAME leaves its field out
  // rather than storing an empty one.
  EXPECT_EQ(Names(*table->ItemAs<TcData>(1)), QStringList{u"NAME=id"_s});
  EXPECT_EQ(Names(*table->ItemAs<TcData>(2)), (QStringList{u"NAME=at"_s, u"DEFAULT=CURRENT_TIMESTAMP"_s}));
  // The field remembers what it was in the source.
  EXPECT_EQ(Field(table->ItemAs<TcData>(2), u"DEFAULT"_s)->PreviousValue(), u"now()"_s);
}
