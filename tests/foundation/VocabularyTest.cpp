/*
 * Checks the shared name tables and lookups of the vocabulary: arrays of stored texts indexed by
 * enum constants, case-insensitive name-to-index lookups, the schema number table, case-option
 * parsing and printing, part-type bit sets and the operands each condition operator takes. The
 * lookups return 0 for an unknown name. For schemas, that 0 is also a real index whose
 * SchemaValues entry is -1.
 */
#include "foundation/Vocabulary.h"

#include <gtest/gtest.h>
#include <ostream>

// Lets gtest print a QString in a failure message as quoted text instead of raw bytes.
static void PrintTo(const QString &text, std::ostream *os)
{
  *os << '"' << text.toStdString() << '"';
}

TEST(VocabularyTest, StoredTextsKeepTheirSpelling)
{
  // Documents written by earlier versions carry these exact texts.
  EXPECT_EQ(ElementKindNames[ekSyntaxHilighting], "SYNTAXHILIGHTING");
  EXPECT_EQ(ElementKindCaptions[ekSyntaxHilighting], "SyntaxHilighting");
  EXPECT_EQ(ElementKindCaptions[ekOpenSchema], "OpenSchema");
  // Both the misspelled and the correct spelling are kept as separate entries, so either text read
  // from a document is found.
  EXPECT_EQ(SchemaNames[10], "adSchemaReferentialContraints");
  EXPECT_EQ(SchemaNames[11], "adSchemaReferentialConstraints");
  EXPECT_EQ(AlertFilterNames[ealInformation], "Informations, Warnings & Errors");
  EXPECT_EQ(ConditionOperatorNames[ecpNotLess], "!<");
  EXPECT_EQ(PartTypeNames[eptOrderBy], "order by");
  EXPECT_EQ(ToolKindCaptions[etlSessionManager], "S&ession Manager");
  EXPECT_EQ(BooleanNames[true], "TRUE");
  EXPECT_EQ(BooleanNames[false], "FALSE");
  EXPECT_EQ(TokenKindNames[etkPilcrow], QString(QChar(0x00B6)));
  EXPECT_EQ(TokenKindNames[etkDoubleQuote], "\"");
  EXPECT_EQ(TokenKindNames[etkPragma], "#pragma");
  // Token kinds in this range are reserved and have no name.
  for (int kind = etkReserved43; kind <= etkReserved48; ++kind)
    EXPECT_TRUE(TokenKindNames[kind].isEmpty()) << kind;
}

TEST(VocabularyTest, EveryNameLooksUpItsOwnIndex)
{
  // Kinds start at 1 because 0 is the none value a lookup gives for an unknown name.
  for (int kind = 1; kind <= ekError; ++kind)
    EXPECT_EQ(ElementKindIndex(ElementKindNames[kind]), kind) << kind;
  for (int level = 1; level <= ealError; ++level)
    EXPECT_EQ(AlertLevelIndex(AlertLevelNames[level]), level) << level;
  for (int state = 1; state <= edsDeleted; ++state)
    EXPECT_EQ(DataStateIndex(DataStateNames[state]), state) << state;
  // Schemas start at 0: entry 0 must also map back to itself, which is why an unknown schema name
  // and entry 0 share index 0.
  for (int i = 0; i < SchemaCount; ++i)
    EXPECT_EQ(SchemaNameIndex(SchemaNames[i]), i) << i;
}

TEST(VocabularyTest, LookupsIgnoreCaseAndGiveZeroForUnknownNames)
{
  // All lookups run while the table is built, and the loop then compares each pair.
  const struct
  {
    int found;
    int expected;
  } cases[] = {
      {ElementKindIndex("object"), ekObject},
      {ElementKindIndex("Object"), ekObject},
      {ElementKindIndex("syntaxHilighting"), ekSyntaxHilighting},
      {ElementKindIndex("TABLE"), ekNone},
      {ElementKindIndex(""), ekNone},
      {AlertLevelIndex("warning"), ealWarning},
      {AlertLevelIndex("Fatal"), ealNone},
      {DataStateIndex("modified"), edsModified},
      {DataStateIndex("CHANGED"), edsNone},
      {SchemaNameIndex("adschematables"), 22},
      {SchemaNameIndex("ADSCHEMAREFERENTIALCONTRAINTS"), 10},
      {SchemaNameIndex("adSchemaReferentialConstraints"), 11},
      {SchemaNameIndex("adSchemaNothing"), 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.found, c.expected);
}

TEST(VocabularyTest, SchemaNumbersFollowAdo)
{
  EXPECT_EQ(SchemaValues[SchemaNameIndex("adSchemaTables")], 20);
  // Both spellings give the same ADO number, 9.
  EXPECT_EQ(SchemaValues[SchemaNameIndex("adSchemaReferentialContraints")], 9);
  EXPECT_EQ(SchemaValues[SchemaNameIndex("adSchemaReferentialConstraints")], 9);
  // An unknown name gives index 0, whose value is -1.
  EXPECT_EQ(SchemaValues[SchemaNameIndex("no such schema")], -1);
  EXPECT_EQ(SchemaValues[SchemaNameIndex("adSchemaColumns")], 4);
  EXPECT_EQ(SchemaValues[SchemaNameIndex("adSchemaPrimaryKeys")], 28);
  EXPECT_EQ(SchemaValues[SchemaNameIndex("adSchemaForeignKeys")], 27);
  EXPECT_EQ(SchemaValues[SchemaNameIndex("adSchemaTrustees")], 39);
}

TEST(VocabularyTest, CaseOptionsParseAndPrint)
{
  // Words are split on commas, trimmed and matched without case, and unknown words are dropped.
  // Printing always puts UpperCase before LowerCase, whatever the input order.
  const TeCaseOptions both = ParseCaseOptions(" lowercase ,Something, UPPERcase");
  EXPECT_TRUE(HasCaseOption(both, ecoUpperCase));
  EXPECT_TRUE(HasCaseOption(both, ecoLowerCase));
  EXPECT_EQ(CaseOptionsText(both), "UpperCase, LowerCase");

  const TeCaseOptions lower = ParseCaseOptions("LowerCase");
  EXPECT_FALSE(HasCaseOption(lower, ecoUpperCase));
  EXPECT_EQ(CaseOptionsText(lower), "LowerCase");

  EXPECT_EQ(ParseCaseOptions(""), 0);
  // With the space, the word matches no option, so nothing is set.
  EXPECT_EQ(ParseCaseOptions("Upper Case"), 0);
  EXPECT_EQ(CaseOptionsText(0), "");
  // Printed text parses back to the same set.
  EXPECT_EQ(ParseCaseOptions(CaseOptionsText(both)), both);
}

TEST(VocabularyTest, PartTypeSets)
{
  for (int type = 0; type <= eptOrderBy; ++type) {
    const bool tableLike = type == eptSnapshot || type == eptTable || type == eptView || type == eptSynonym;
    EXPECT_EQ(PartTypeInSet(TableLikePartTypes, type), tableLike) << type;
    EXPECT_EQ(PartTypeInSet(ColumnPartTypes, type), type == eptColumn) << type;
  }
  // Even with all 16 bits set, a type outside 0..15 is never a member; 15 is.
  for (int type : {-1, 16, 20, 255}) {
    EXPECT_FALSE(PartTypeInSet(0xFFFF, type)) << type;
  }
  EXPECT_TRUE(PartTypeInSet(0xFFFF, 15));
}

TEST(VocabularyTest, ConditionOperatorOperands)
{
  EXPECT_EQ(ConditionOperatorOperands[ecpEqual], OperandColumn | OperandValue);
  EXPECT_EQ(ConditionOperatorOperands[ecpNotLess], OperandColumn | OperandValue);
  EXPECT_EQ(ConditionOperatorOperands[ecpLike], OperandValue);
  EXPECT_EQ(ConditionOperatorOperands[ecpNotIn], OperandValue);
  // IsNotNull takes neither a column nor a value.
  EXPECT_EQ(ConditionOperatorOperands[ecpIsNotNull], 0);
}
