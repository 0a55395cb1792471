#pragma once
// ADO's enumerations as the engine uses them, and the mapping from ODBC's SQL
// types to ADO's DataTypeEnum. The numbers are ADO's own: they are written
// into export files and must never change.
#include <QString>
#include <QVariant>

enum AdoDataType : int {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBSTR = 8,
  adIDispatch = 9,
  adError = 10,
  adBoolean = 11,
  adVariant = 12,
  adIUnknown = 13,
  adDecimal = 14,
  adTinyInt = 16,
  adUnsignedTinyInt = 17,
  adUnsignedSmallInt = 18,
  adUnsignedInt = 19,
  adBigInt = 20,
  adUnsignedBigInt = 21,
  adFileTime = 64,
  adGUID = 72,
  adBinary = 128,
  adChar = 129,
  adWChar = 130,
  adNumeric = 131,
  adUserDefined = 132,
  adDBDate = 133,
  adDBTime = 134,
  adDBTimeStamp = 135,
  adChapter = 136,
  adVarNumeric = 139,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adVarBinary = 204,
  adLongVarBinary = 205,
};

enum AdoObjectState : int {
  adStateClosed = 0,
  adStateOpen = 1,
  adStateConnecting = 2,
  adStateExecuting = 4,
  adStateFetching = 8,
};

enum AdoCursorLocation : int { adUseServer = 2, adUseClient = 3 };

// adOpenForwardOnly streams: rows are handed out once and not kept, so memory
// stays flat however many rows are read. Every other type keeps the rows read.
enum AdoCursorType : int { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };

enum AdoLockType : int {
  adLockReadOnly = 1,
  adLockPessimistic = 2,
  adLockOptimistic = 3,
  adLockBatchOptimistic = 4
};

enum AdoCommandType : int {
  adCmdUnspecified = -1,
  adCmdText = 1,
  adCmdTable = 2,
  adCmdStoredProc = 4,
  adCmdUnknown = 8,
};

enum AdoExecuteOption : int { adAsyncExecute = 0x10, adAsyncFetch = 0x20, adExecuteNoRecords = 0x80 };

enum AdoParameterDirection : int {
  adParamUnknown = 0,
  adParamInput = 1,
  adParamOutput = 2,
  adParamInputOutput = 3,
  adParamReturnValue = 4,
};

// Recordset::Supports options.
enum AdoCursorOption : int {
  adHoldRecords = 0x100,
  adMovePrevious = 0x200,
  adBookmark = 0x2000,
  adApproxPosition = 0x4000,
  adUpdateBatch = 0x10000,
  adResync = 0x20000,
  adNotify = 0x40000,
  adFind = 0x80000,
  adAddNew = 0x1000400,
  adDelete = 0x1000800,
  adUpdate = 0x1008000,
};

enum AdoFieldAttribute : int {
  adFldMayDefer = 0x2,
  adFldUpdatable = 0x4,
  adFldUnknownUpdatable = 0x8,
  adFldFixed = 0x10,
  adFldIsNullable = 0x20,
  adFldMayBeNull = 0x40,
  adFldLong = 0x80,
  adFldRowID = 0x100,
  adFldKeyColumn = 0x8000,
};

enum AdoBookmark : int { adBookmarkCurrent = 0, adBookmarkFirst = 1, adBookmarkLast = 2 };

enum AdoGetRowsOption : int { adGetRowsRest = -1 };

enum AdoEventStatus : int { adStatusOK = 1, adStatusErrorsOccurred = 2, adStatusCancel = 4 };

// What a failed execution inside a transaction leaves behind: the driver's
// rule (and the product's), which the table import needs to keep the rows
// before a failing one without a second savepoint layer of its own.
enum AdoFailureUndo : int {
  adUndoUnknown = 0,     // the driver does not say
  adUndoExecution = 1,   // the whole call, every parameter row of it, is undone; the transaction goes on
  adUndoRow = 2,         // the failing parameter row alone is undone; the rows before it stay
  adUndoTransaction = 3, // the driver rolls the whole transaction back
  adUndoNothing = 4,     // the transaction is left failed until it is rolled back
};

enum AdoSchema : int {
  adSchemaCatalogs = 1,
  adSchemaColumns = 4,
  adSchemaIndexes = 12,
  adSchemaProcedures = 16,
  adSchemaSchemata = 17,
  adSchemaTables = 20,
  adSchemaProviderTypes = 22,
  adSchemaViews = 23,
  adSchemaProcedureParameters = 26,
  adSchemaForeignKeys = 27,
  adSchemaPrimaryKeys = 28,
};

// What ADO would report for a column of the given ODBC description.
struct AdoTypeInfo
{
  int type = adEmpty;
  bool isLong = false;
};

// sqlType is the ODBC SQL type; typeName the driver's type name (the
// PostgreSQL driver reports booleans as text typed "bool").
AdoTypeInfo AdoTypeFromOdbc(int sqlType, const QString &typeName, bool isUnsigned);

// The ODBC SQL type used to bind a parameter of an ADO type.
int OdbcTypeFromAdo(int adoType);

bool AdoTypeIsInteger(int adoType); // signed or unsigned, 8 to 64 bits
bool AdoTypeIsText(int adoType);
bool AdoTypeIsBinary(int adoType);

// The value of a cell given as the driver's text. Integers become int or
// qlonglong, floats double (NaN and the infinities included), booleans bool
// and GUIDs QUuid. Decimals, dates, times and timestamps stay the QString the
// database gave: every digit of a decimal, every fraction digit of a time and,
// where the type has one, its offset, and SQLite's own date texts unchanged.
// A text that does not read as the column's type (SQLite lets any column hold
// any value) stays the QString it is.
QVariant AdoValueFromText(int adoType, const QString &text);
// Whether AdoValueFromText gives every text of the type back as it is.
bool AdoTextIsItsValue(int adoType);

// A double from a database's text: decimal notation, or NaN, Inf, Infinity
// with an optional sign in any letter case (as PostgreSQL and SQLite write
// them). False when the text is none of these.
bool AdoDoubleFromText(QStringView text, double &value);
