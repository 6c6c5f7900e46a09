// The call descriptors. The argument formats follow the types the wrappers
// pass (driver/dispatch.h), so every traced value is printed at its own width.
#include "driver/calldescs.h"

#include "driver/ops.h"

// Defines a table of call descriptors, one for each driver entry point and handle kind. Each
// descriptor pairs a display name and a printf-style argument format with two integer flags, a
// handle kind and an operation code. Wide and narrow variants keep separate names but reuse the
// same operation, so any code keyed on the operation treats them alike. DRV_CallDescs collects
// pointers to most of these descriptors, and its size gives DRV_CallDescCount. CD_Cancellable
// decides from a descriptor's operation alone whether that descriptor belongs to a fixed set of
// operations.
const CallDesc CD_DriverConnect = {"DriverConnect",
                                   "HWND=%p szConnStrIn=%p cbConnStrIn=%d szConnStrOut=%p "
                                   "cbConnStrOutMax=%d pcbConnStrOutMax=%p fDriverCompletion=%u",
                                   1,
                                   1,
                                   kCallConn,
                                   DRV_DriverConnectOp};
// Differs from CD_DriverConnect only in its name string. Format, flags, kind and
// DRV_DriverConnectOp are identical, so the operation alone cannot tell the two apart.
const CallDesc CD_DriverConnectW = {"DriverConnectW",
                                    "HWND=%p szConnStrIn=%p cbConnStrIn=%d szConnStrOut=%p "
                                    "cbConnStrOutMax=%d pcbConnStrOutMax=%p fDriverCompletion=%u",
                                    1,
                                    1,
                                    kCallConn,
                                    DRV_DriverConnectOp};
// The DSN, user and password strings are printed with %p, so the trace records their addresses and
// never reads or shows the buffer contents. Only the three lengths appear as values.
const CallDesc CD_Connect = {"Connect", "szDSN=%p cbDSN=%d szUID=%p cbUID=%d szPWD=%p cbPWD=%d",
                             1,         1,
                             kCallConn, DRV_ConnectOp};
const CallDesc CD_ConnectW = {"ConnectW", "szDSN=%p cbDSN=%d szUID=%p cbUID=%d szPWD=%p cbPWD=%d",
                              1,          1,
                              kCallConn,  DRV_ConnectOp};
// The handle type is written into the format as literal text with no conversion, so this format
// consumes no arguments. This entry and CD_AllocEnv are the only ones with kCallNoHandle. Both
// flags are 0 here, while every other AllocHandle entry has its second flag set to 1.
const CallDesc CD_AllocHandleEnv = {"AllocHandle", "handleType=1",      0, 0,
                                    kCallNoHandle, DRV_AllocHandleEnvOp};
// The kind recorded for an allocation is one level above the handle being created. The Dbc
// allocation is listed under kCallEnv, and the Stmt and Desc allocations that follow are listed
// under kCallConn.
const CallDesc CD_AllocHandleDbc = {"AllocHandle", "handleType=2",      0, 1,
                                    kCallEnv,      DRV_AllocHandleDbcOp};
const CallDesc CD_AllocHandleStmt = {"AllocHandle", "handleType=3",       0, 1,
                                     kCallConn,     DRV_AllocHandleStmtOp};
const CallDesc CD_AllocHandleDesc = {"AllocHandle", "handleType=4",       0, 1,
                                     kCallConn,     DRV_AllocHandleDescOp};
// Unlike the AllocHandle entries, each FreeHandle entry carries the kind of the handle being
// freed. Env is kCallEnv, Dbc is kCallConn, Stmt is kCallStmt and Desc is kCallDesc.
const CallDesc CD_FreeHandleEnv = {"FreeHandle", "handleType=1",     0, 1,
                                   kCallEnv,     DRV_FreeHandleEnvOp};
const CallDesc CD_FreeHandleDbc = {"FreeHandle", "handleType=2",     0, 1,
                                   kCallConn,    DRV_FreeHandleDbcOp};
const CallDesc CD_FreeHandleStmt = {"FreeHandle", "handleType=3",      0, 1,
                                    kCallStmt,    DRV_FreeHandleStmtOp};
const CallDesc CD_FreeHandleDesc = {"FreeHandle", "handleType=4",      0, 1,
                                    kCallDesc,    DRV_FreeHandleDescOp};
// These are the single-purpose allocation entry points. Each prints only the address of its output
// handle pointer, and they use the same kind layering as the AllocHandle entries above.
const CallDesc CD_AllocEnv = {"AllocEnv", "phenv=%p", 0, 1, kCallNoHandle, DRV_AllocEnvOp};
const CallDesc CD_AllocConnect = {"AllocConnect", "phdbc=%p", 0, 1, kCallEnv, DRV_AllocConnectOp};
const CallDesc CD_AllocStmt = {"AllocStmt", "phstmt=%p", 0, 1, kCallConn, DRV_AllocStmtOp};
// FreeEnv and FreeConnect have no conversions in their formats, so no argument values appear in
// their trace lines.
const CallDesc CD_FreeEnv = {"FreeEnv", "", 0, 1, kCallEnv, DRV_FreeEnvOp};
const CallDesc CD_FreeConnect = {"FreeConnect", "", 0, 1, kCallConn, DRV_FreeConnectOp};
const CallDesc CD_FreeStmt = {"FreeStmt", "fOption=%u", 0, 1, kCallStmt, DRV_FreeStmtOp};
// Attribute is printed as signed %d and the value only as an address, so the attribute's payload
// never appears in the trace.
const CallDesc CD_SetEnvAttr = {
    "SetEnvAttr", "Attribute=%d ValuePtr=%p StringLength=%d", 0, 1, kCallEnv, DRV_SetEnvAttrOp};
// Same leading fields as CD_SetEnvAttr, plus the caller's buffer size and the address where the
// returned length is written.
const CallDesc CD_GetEnvAttr = {
    "GetEnvAttr",    "Attribute=%d ValuePtr=%p BufferLength=%d, StringLengthPtr=%p", 0, 1, kCallEnv,
    DRV_GetEnvAttrOp};
const CallDesc CD_Disconnect = {"Disconnect", "", 0, 1, kCallConn, DRV_DisconnectOp};
// CD_TransactEnv and CD_TransactDbc share both the name "Transact" and the format. Only the handle
// kind and the op tell them apart, so a lookup by name alone would match both.
const CallDesc CD_TransactEnv = {"Transact", "fType=%u", 0, 1, kCallEnv, DRV_TransactEnvOp};
const CallDesc CD_TransactDbc = {"Transact", "fType=%u", 0, 1, kCallConn, DRV_TransactDbcOp};
// vParam is printed as unsigned long decimal. Compare CD_SetStmtOption, which prints the same
// parameter name in hex.
const CallDesc CD_SetConnectOption = {"SetConnectOption", "fOption=%u vParam=%lu", 0, 1,
                                      kCallConn,          DRV_SetConnectOptionOp};
const CallDesc CD_SetConnectOptionW = {"SetConnectOptionW", "fOption=%u vParam=%lu", 0, 1,
                                       kCallConn,           DRV_SetConnectOptionOp};
// The Get forms print pvParam as an address, because it is where the driver writes the result, not
// a value being passed in.
const CallDesc CD_GetConnectOption = {"GetConnectOption", "fOption=%u pvParam=%p", 0, 1,
                                      kCallConn,          DRV_GetConnectOptionOp};
const CallDesc CD_GetConnectOptionW = {"GetConnectOptionW", "fOption=%u pvParam=%p", 0, 1,
                                       kCallConn,           DRV_GetConnectOptionOp};
const CallDesc CD_SetConnectAttr = {
    "SetConnectAttr",    "Attribute=%d ValuePtr=%p StringLength=%d", 0, 1, kCallConn,
    DRV_SetConnectAttrOp};
const CallDesc CD_SetConnectAttrW = {
    "SetConnectAttrW",   "Attribute=%d ValuePtr=%p StringLength=%d", 0, 1, kCallConn,
    DRV_SetConnectAttrOp};
// Matches the Set form's Attribute and ValuePtr, and adds the buffer length and the address of the
// returned length.
const CallDesc CD_GetConnectAttr = {"GetConnectAttr",
                                    "Attribute=%d ValuePtr=%p BufferLength=%d StringLengthPtr=%p",
                                    0,
                                    1,
                                    kCallConn,
                                    DRV_GetConnectAttrOp};
const CallDesc CD_GetConnectAttrW = {"GetConnectAttrW",
                                     "Attribute=%d ValuePtr=%p BufferLength=%d StringLengthPtr=%p",
                                     0,
                                     1,
                                     kCallConn,
                                     DRV_GetConnectAttrOp};
// Only fFunction is printed as a value. pfExists is the output address.
const CallDesc CD_GetFunctions = {"GetFunctions", "fFunction=%u pfExists=%p", 0, 1,
                                  kCallConn,      DRV_GetFunctionsOp};
// The wide variant on the next entry reuses DRV_GetInfoOp with the same format.
const CallDesc CD_GetInfo = {
    "GetInfo",    "fInfoType=%u rgbInfoValue=%p cbInfoValueMax=%d pcbInfoValue=%p", 0, 1, kCallConn,
    DRV_GetInfoOp};
const CallDesc CD_GetInfoW = {
    "GetInfoW",   "fInfoType=%u rgbInfoValue=%p cbInfoValueMax=%d pcbInfoValue=%p", 0, 1, kCallConn,
    DRV_GetInfoOp};
// Both the input SQL and the output buffer are traced by address, with cbSqlIn and cbSqlStrMax as
// their signed lengths.
const CallDesc CD_NativeSql = {
    "NativeSql", "szSqlIn=%p cbSqlIn=%d szSqlStr=%p cbSqlStrMax=%d pcbSqlStr=%p",
    0,           1,
    kCallConn,   DRV_NativeSqlOp};
const CallDesc CD_NativeSqlW = {"NativeSqlW",
                                "szSqlIn=%p cbSqlIn=%d szSqlStr=%p cbSqlStrMax=%d pcbSqlStr=%p",
                                0,
                                1,
                                kCallConn,
                                DRV_NativeSqlOp};
// The first flag is 1 here, yet DRV_PrepareOp is not in the CD_Cancellable list. That list is kept
// separately and is not derived from this flag.
const CallDesc CD_Prepare = {"Prepare", "szSqlStr=%p cbSqlStr=%d", 1, 1, kCallStmt, DRV_PrepareOp};
const CallDesc CD_PrepareW = {"PrepareW",   "szSqlStr=%p cbSqlStr=%d", 1, 1, kCallStmt,
                              DRV_PrepareOp};
const CallDesc CD_ExecDirect = {"ExecDirect", "szSqlStr=%p cbSqlStr=%d", 1, 1,
                                kCallStmt,    DRV_ExecDirectOp};
const CallDesc CD_ExecDirectW = {"ExecDirectW", "szSqlStr=%p cbSqlStr=%d", 1, 1,
                                 kCallStmt,     DRV_ExecDirectOp};
// No conversions in the format. DRV_ExecuteOp is one of the operations CD_Cancellable accepts.
const CallDesc CD_Execute = {"Execute", "", 1, 1, kCallStmt, DRV_ExecuteOp};
const CallDesc CD_NumResultCols = {"NumResultCols", "pccol=%p",         1, 1,
                                   kCallStmt,       DRV_NumResultColsOp};
// Only icol and cbColNameMax are printed as values. The remaining six arguments are output
// locations and appear only as addresses.
const CallDesc CD_DescribeCol = {"DescribeCol",
                                 "icol=%u szColName=%p cbColNameMax=%d pcbColName=%p pfSqlType=%p "
                                 "pcbColDef=%p pibScale=%p pfNullable=%p",
                                 1,
                                 1,
                                 kCallStmt,
                                 DRV_DescribeColOp};
const CallDesc CD_DescribeColW = {"DescribeColW",
                                  "icol=%u szColName=%p cbColNameMax=%d pcbColName=%p pfSqlType=%p "
                                  "pcbColDef=%p pibScale=%p pfNullable=%p",
                                  1,
                                  1,
                                  kCallStmt,
                                  DRV_DescribeColOp};
// CD_ColAttribute and CD_ColAttributes have identical formats and flags but distinct ops,
// DRV_ColAttributeOp and DRV_ColAttributesOp, so code keyed on the op can handle them differently.
const CallDesc CD_ColAttribute = {
    "ColAttribute",
    "icol=%u fDescType=%u rgbDesc=%p cbDescMax=%d pcbDesc=%p pfDesc=%p",
    1,
    1,
    kCallStmt,
    DRV_ColAttributeOp};
const CallDesc CD_ColAttributeW = {
    "ColAttributeW",
    "icol=%u fDescType=%u rgbDesc=%p cbDescMax=%d pcbDesc=%p pfDesc=%p",
    1,
    1,
    kCallStmt,
    DRV_ColAttributeOp};
const CallDesc CD_ColAttributes = {
    "ColAttributes",
    "icol=%u fDescType=%u rgbDesc=%p cbDescMax=%d pcbDesc=%p pfDesc=%p",
    1,
    1,
    kCallStmt,
    DRV_ColAttributesOp};
const CallDesc CD_ColAttributesW = {
    "ColAttributesW",
    "icol=%u fDescType=%u rgbDesc=%p cbDescMax=%d pcbDesc=%p pfDesc=%p",
    1,
    1,
    kCallStmt,
    DRV_ColAttributesOp};
// cbValueMax uses %ld to match a long-width argument. This shares its format with CD_GetData, but
// here the first flag is 0 while CD_GetData has it set to 1.
const CallDesc CD_BindCol = {"BindCol", "icol=%u fCType=%d rgbValue=%p cbValueMax=%ld pcbValue=%p",
                             0,         1,
                             kCallStmt, DRV_BindColOp};
// No conversions in the format. Fetch, FetchScroll and ExtendedFetch each have their own op, and
// all three are in the CD_Cancellable list.
const CallDesc CD_Fetch = {"Fetch", "", 1, 1, kCallStmt, DRV_FetchOp};
// The offset is printed as signed long, so backward offsets show with a minus sign.
const CallDesc CD_FetchScroll = {"FetchScroll", "fOrient=%d, fOffset=%ld", 1, 1,
                                 kCallStmt,     DRV_FetchScrollOp};
// irow is printed signed here but unsigned (%lu) in CD_SetPos. By printf's rules, an all-ones bit
// pattern shows as -1 under %ld and as the largest unsigned long under %lu.
const CallDesc CD_ExtendedFetch = {
    "ExtendedFetch",    "fFetchType=%u irow=%ld pcrow=%p rgfRowStatus=%p", 1, 1, kCallStmt,
    DRV_ExtendedFetchOp};
const CallDesc CD_GetData = {"GetData", "icol=%u fCType=%d rgbValue=%p cbValueMax=%ld pcbValue=%p",
                             1,         1,
                             kCallStmt, DRV_GetDataOp};
const CallDesc CD_SetPos = {"SetPos",    "irow=%lu fOption=%u fLock=%u", 1, 1, kCallStmt,
                            DRV_SetPosOp};
// Only the operation code is printed. DRV_BulkOperationsOp is one of the operations CD_Cancellable
// accepts.
const CallDesc CD_BulkOperations = {"BulkOperations",    "op=%d", 1, 1, kCallStmt,
                                    DRV_BulkOperationsOp};
// Seven conversions, in argument order. cbColDef is unsigned long, and both data pointers appear
// only as addresses.
const CallDesc CD_SetParam = {
    "SetParam", "ipar=%u fCType=%d fSqlType=%d cbColDef=%lu ibScale=%d rgbValue=%p pcbValue=%p",
    0,          1,
    kCallStmt,  DRV_SetParamOp};
// Nine conversions, so the wrapper must pass exactly nine arguments in this order. cbColDef is %lu
// while cbValueMax is %ld, matching their different signedness.
const CallDesc CD_BindParameter = {"BindParameter",
                                   "ipar=%u fParamType=%d fCType=%d fSqlType=%d cbColDef=%lu "
                                   "ibScale=%d rgbValue=%p cbValueMax=%ld pcbValue=%p",
                                   0,
                                   1,
                                   kCallStmt,
                                   DRV_BindParameterOp};
// ParamData and PutData both carry the first flag and both ops are in the CD_Cancellable list.
// PutData's length is printed as signed long.
const CallDesc CD_ParamData = {"ParamData", "prgbValue=%p", 1, 1, kCallStmt, DRV_ParamDataOp};
const CallDesc CD_PutData = {"PutData", "rgbValue=%p cbValue=%ld", 1, 1, kCallStmt, DRV_PutDataOp};
const CallDesc CD_DescribeParam = {"DescribeParam",
                                   "ipar=%u pfSqlType=%p pcbColDef=%p pibScale=%p pfNullable=%p",
                                   1,
                                   1,
                                   kCallStmt,
                                   DRV_DescribeParamOp};
const CallDesc CD_NumParams = {"NumParams", "pcpar=%p", 1, 1, kCallStmt, DRV_NumParamsOp};
// crow is unsigned long and pirow is only an address. Both flags match the option and attribute
// setters (0, then 1).
const CallDesc CD_ParamOptions = {"ParamOptions", "crow=%lu pirow=%p", 0, 1,
                                  kCallStmt,      DRV_ParamOptionsOp};
// %08lX prints vParam in uppercase hex, zero-padded to at least eight digits. For example, 255
// prints as 000000FF, while a value wider than eight hex digits prints in full without truncation.
const CallDesc CD_SetStmtOption = {"SetStmtOption", "fOption=%u vParam=%08lX", 0, 1,
                                   kCallStmt,       DRV_SetStmtOptionOp};
const CallDesc CD_GetStmtOption = {"GetStmtOption", "fOption=%u pvParam=%p", 0, 1,
                                   kCallStmt,       DRV_GetStmtOptionOp};
// Same layout as the environment and connection SetAttr entries. Only the handle kind (kCallStmt)
// and the op differ.
const CallDesc CD_SetStmtAttr = {
    "SetStmtAttr", "Attribute=%d ValuePtr=%p StringLength=%d", 0, 1, kCallStmt, DRV_SetStmtAttrOp};
const CallDesc CD_SetStmtAttrW = {
    "SetStmtAttrW", "Attribute=%d ValuePtr=%p StringLength=%d", 0, 1, kCallStmt, DRV_SetStmtAttrOp};
const CallDesc CD_GetStmtAttr = {"GetStmtAttr",
                                 "Attribute=%d ValuePtr=%p BufferLength=%d StringLengthPtr=%p",
                                 0,
                                 1,
                                 kCallStmt,
                                 DRV_GetStmtAttrOp};
const CallDesc CD_GetStmtAttrW = {"GetStmtAttrW",
                                  "Attribute=%d ValuePtr=%p BufferLength=%d StringLengthPtr=%p",
                                  0,
                                  1,
                                  kCallStmt,
                                  DRV_GetStmtAttrOp};
// CloseCursor has flags 0 and 1 and is not in the CD_Cancellable list. MoreResults, just below,
// has flags 1 and 1 and is in that list.
const CallDesc CD_CloseCursor = {"CloseCursor", "", 0, 1, kCallStmt, DRV_CloseCursorOp};
const CallDesc CD_MoreResults = {"MoreResults", "", 1, 1, kCallStmt, DRV_MoreResultsOp};
// RowCount prints only the address where the count is written.
const CallDesc CD_RowCount = {"RowCount", "pcrow=%p", 0, 1, kCallStmt, DRV_RowCountOp};
// The cursor name buffer is printed as an address next to its signed maximum length and the
// returned-length address.
const CallDesc CD_GetCursorName = {
    "GetCursorName",    "szCursor=%p cbCursorMax=%d pcbCursor=%p", 0, 1, kCallStmt,
    DRV_GetCursorNameOp};
const CallDesc CD_GetCursorNameW = {
    "GetCursorNameW",   "szCursor=%p cbCursorMax=%d pcbCursor=%p", 0, 1, kCallStmt,
    DRV_GetCursorNameOp};
const CallDesc CD_SetCursorName = {"SetCursorName", "szCursor=%p cbCursor=%d", 0, 1,
                                   kCallStmt,       DRV_SetCursorNameOp};
const CallDesc CD_SetCursorNameW = {"SetCursorNameW", "szCursor=%p cbCursor=%d", 0, 1,
                                    kCallStmt,        DRV_SetCursorNameOp};
// fSqlType is signed because the type codes passed here can be negative. DRV_GetTypeInfoOp is in
// the CD_Cancellable list.
const CallDesc CD_GetTypeInfo = {"GetTypeInfo", "fSqlType=%d", 1, 1, kCallStmt, DRV_GetTypeInfoOp};
const CallDesc CD_GetTypeInfoW = {"GetTypeInfoW", "fSqlType=%d",    1, 1,
                                  kCallStmt,      DRV_GetTypeInfoOp};
// Four string/length pairs give eight conversions. The catalog entries from here through
// CD_ProcedureColumnsW all have both flags set to 1, and their ops are all in the CD_Cancellable
// list.
const CallDesc CD_Tables = {
    "Tables",
    "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p cbTableOwner=%d szTableName=%p "
    "cbTableName=%d szTableType=%p cbTableType=%d",
    1,
    1,
    kCallStmt,
    DRV_TablesOp};
const CallDesc CD_TablesW = {
    "TablesW",
    "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p cbTableOwner=%d szTableName=%p "
    "cbTableName=%d szTableType=%p cbTableType=%d",
    1,
    1,
    kCallStmt,
    DRV_TablesOp};
// Same pair layout as CD_Tables, with a column name pattern replacing the table type as the fourth
// pair.
const CallDesc CD_Columns = {
    "Columns",
    "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p cbTableOwner=%d szTableName=%p "
    "cbTableName=%d szColumnName=%p cbColumnName=%d",
    1,
    1,
    kCallStmt,
    DRV_ColumnsOp};
const CallDesc CD_ColumnsW = {
    "ColumnsW",
    "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p cbTableOwner=%d szTableName=%p "
    "cbTableName=%d szColumnName=%p cbColumnName=%d",
    1,
    1,
    kCallStmt,
    DRV_ColumnsOp};
const CallDesc CD_ColumnPrivileges = {
    "ColumnPrivileges",
    "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p cbTableOwner=%d szTableName=%p "
    "cbTableName=%d szColumnName=%p cbColumnName=%d",
    1,
    1,
    kCallStmt,
    DRV_ColumnPrivilegesOp};
const CallDesc CD_ColumnPrivilegesW = {
    "ColumnPrivilegesW",
    "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p cbTableOwner=%d szTableName=%p "
    "cbTableName=%d szColumnName=%p cbColumnName=%d",
    1,
    1,
    kCallStmt,
    DRV_ColumnPrivilegesOp};
// Three string/length pairs, with no fourth pattern. CD_PrimaryKeys below uses exactly the same
// format.
const CallDesc CD_TablePrivileges = {"TablePrivileges",
                                     "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p "
                                     "cbTableOwner=%d szTableName=%p cbTableName=%d",
                                     1,
                                     1,
                                     kCallStmt,
                                     DRV_TablePrivilegesOp};
const CallDesc CD_TablePrivilegesW = {"TablePrivilegesW",
                                      "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p "
                                      "cbTableOwner=%d szTableName=%p cbTableName=%d",
                                      1,
                                      1,
                                      kCallStmt,
                                      DRV_TablePrivilegesOp};
const CallDesc CD_PrimaryKeys = {"PrimaryKeys",
                                 "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p "
                                 "cbTableOwner=%d szTableName=%p cbTableName=%d",
                                 1,
                                 1,
                                 kCallStmt,
                                 DRV_PrimaryKeysOp};
const CallDesc CD_PrimaryKeysW = {"PrimaryKeysW",
                                  "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p "
                                  "cbTableOwner=%d szTableName=%p cbTableName=%d",
                                  1,
                                  1,
                                  kCallStmt,
                                  DRV_PrimaryKeysOp};
// Six string/length pairs, twelve conversions: the primary-key table's qualifier, owner and name
// first, then the foreign-key table's.
const CallDesc CD_ForeignKeys = {
    "ForeignKeys",
    "szPkTQual=%p cbPkTQual=%d szPkTOwn=%p cbPkTOwn=%d szPkTName=%p cbPkTName=%d szFkTQual=%p "
    "cbFkTQual=%d szFkTOwn=%p cbFkTOwn=%d szFkTName=%p cbFkTName=%d",
    1,
    1,
    kCallStmt,
    DRV_ForeignKeysOp};
const CallDesc CD_ForeignKeysW = {
    "ForeignKeysW",
    "szPkTQual=%p cbPkTQual=%d szPkTOwn=%p cbPkTOwn=%d szPkTName=%p cbPkTName=%d szFkTQual=%p "
    "cbFkTQual=%d szFkTOwn=%p cbFkTOwn=%d szFkTName=%p cbFkTName=%d",
    1,
    1,
    kCallStmt,
    DRV_ForeignKeysOp};
// After the three table pairs, the two option values are printed unsigned.
const CallDesc CD_Statistics = {
    "Statistics",
    "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p cbTableOwner=%d szTableName=%p "
    "cbTableName=%d fUnique=%u fAccuracy=%u",
    1,
    1,
    kCallStmt,
    DRV_StatisticsOp};
const CallDesc CD_StatisticsW = {
    "StatisticsW",
    "szTableQualifier=%p cbTableQualifier=%d szTableOwner=%p cbTableOwner=%d szTableName=%p "
    "cbTableName=%d fUnique=%u fAccuracy=%u",
    1,
    1,
    kCallStmt,
    DRV_StatisticsOp};
// fColType comes before the table pairs, and fScope and the nullable option follow them, so
// argument order here differs from the other catalog formats.
const CallDesc CD_SpecialColumns = {
    "SpecialColumns",
    "fColType=%u szTableQual=%p cbTableQual=%d szTableOwner=%p cbTableOwner=%d szTableName=%p "
    "cbTableName=%d fScope=%u fNullable==%u",
    1,
    1,
    kCallStmt,
    DRV_SpecialColumnsOp};
const CallDesc CD_SpecialColumnsW = {
    "SpecialColumnsW",
    "fColType=%u szTableQual=%p cbTableQual=%d szTableOwner=%p cbTableOwner=%d szTableName=%p "
    "cbTableName=%d fScope=%u fNullable==%u",
    1,
    1,
    kCallStmt,
    DRV_SpecialColumnsOp};
// Procedure name pairs follow the same qualifier, owner, name order as the table catalog formats.
const CallDesc CD_Procedures = {"Procedures",
                                "szProcQualifier=%p cbProcQualifier=%d szProcOwner=%p "
                                "cbProcOwner=%d szProcName=%p cbProcName=%d",
                                1,
                                1,
                                kCallStmt,
                                DRV_ProceduresOp};
const CallDesc CD_ProceduresW = {"ProceduresW",
                                 "szProcQualifier=%p cbProcQualifier=%d szProcOwner=%p "
                                 "cbProcOwner=%d szProcName=%p cbProcName=%d",
                                 1,
                                 1,
                                 kCallStmt,
                                 DRV_ProceduresOp};
const CallDesc CD_ProcedureColumns = {
    "ProcedureColumns",
    "szProcQualifier=%p cbProcQualifier=%d szProcOwner=%p cbProcOwner=%d szProcName=%p "
    "cbProcName=%d szColumnName=%p cbColumnName=%d",
    1,
    1,
    kCallStmt,
    DRV_ProcedureColumnsOp};
const CallDesc CD_ProcedureColumnsW = {
    "ProcedureColumnsW",
    "szProcQualifier=%p cbProcQualifier=%d szProcOwner=%p cbProcOwner=%d szProcName=%p "
    "cbProcName=%d szColumnName=%p cbColumnName=%d",
    1,
    1,
    kCallStmt,
    DRV_ProcedureColumnsOp};
// The embedded newline splits this trace into two lines. Descriptor-handle entries use kCallDesc.
const CallDesc CD_GetDescField = {
    "GetDescField",
    "RecNumber=%d FieldIdentifier=%d\nValuePtr=%p BufferLength=%d StringLengthPtr=%p",
    0,
    1,
    kCallDesc,
    DRV_GetDescFieldOp};
const CallDesc CD_GetDescFieldW = {
    "GetDescFieldW",
    "RecNumber=%d FieldIdentifier=%d\nValuePtr=%p BufferLength=%d StringLengthPtr=%p",
    0,
    1,
    kCallDesc,
    DRV_GetDescFieldOp};
// Setting a field takes a single StringLength instead of a buffer length plus a length pointer, so
// this format has one conversion fewer than CD_GetDescField.
const CallDesc CD_SetDescField = {"SetDescField",
                                  "RecNumber=%d FieldIdentifier=%d\nValuePtr=%p StringLength=%d",
                                  0,
                                  1,
                                  kCallDesc,
                                  DRV_SetDescFieldOp};
const CallDesc CD_SetDescFieldW = {"SetDescFieldW",
                                   "RecNumber=%d FieldIdentifier=%d\nValuePtr=%p StringLength=%d",
                                   0,
                                   1,
                                   kCallDesc,
                                   DRV_SetDescFieldOp};
// Three embedded newlines spread this trace over four lines. Every argument after RecNumber is an
// output address.
const CallDesc CD_GetDescRec = {
    "GetDescRec",
    "RecNumber=%d\nName=%p BufferLength=%d StringLengthPtr=%p\nTypePtr=%p SubTypePtr=%p "
    "LengthPtr=%p\nPrecisionPtr=%p ScalePtr=%p NullablePtr=%p",
    0,
    1,
    kCallDesc,
    DRV_GetDescRecOp};
const CallDesc CD_GetDescRecW = {
    "GetDescRecW",
    "RecNumber=%d\nName=%p BufferLength=%d StringLengthPtr=%p\nTypePtr=%p SubTypePtr=%p "
    "LengthPtr=%p\nPrecisionPtr=%p ScalePtr=%p NullablePtr=%p",
    0,
    1,
    kCallDesc,
    DRV_GetDescRecOp};
// Length is printed as signed long, Type, SubType, Precision and Scale as int, and the three
// pointers only as addresses.
const CallDesc CD_SetDescRec = {"SetDescRec",
                                "RecNumber=%d\nType=%d SubType=%d Length=%ld Precision=%d "
                                "Scale=%d\nDataPtr=%p StringLengthPtr=%p IndicatorPtr=%p",
                                0,
                                1,
                                kCallDesc,
                                DRV_SetDescRecOp};
// Only the target handle is printed, as an address.
const CallDesc CD_CopyDesc = {"CopyDesc", "TargetDescHandle=%p", 0, 1, kCallDesc, DRV_CopyDescOp};
// The Error entries are the only descriptors with flags 1 and 0. They exist for env, connection
// and statement handles, with no descriptor-handle variant, unlike GetDiagField and GetDiagRec.
const CallDesc CD_ErrorEnv = {
    "Error",  "szSqlState=%p pfNativeError=%p\nszErrorMsg=%p cbErrorMsgMax=%d pcbErrorMsg=%p",
    1,        0,
    kCallEnv, DRV_ErrorEnvOp};
const CallDesc CD_ErrorDbc = {
    "Error",   "szSqlState=%p pfNativeError=%p\nszErrorMsg=%p cbErrorMsgMax=%d pcbErrorMsg=%p",
    1,         0,
    kCallConn, DRV_ErrorDbcOp};
const CallDesc CD_ErrorStmt = {
    "Error",   "szSqlState=%p pfNativeError=%p\nszErrorMsg=%p cbErrorMsgMax=%d pcbErrorMsg=%p",
    1,         0,
    kCallStmt, DRV_ErrorStmtOp};
// ErrorW entries reuse the narrow Error ops for each kind, so only the name separates, for
// example, CD_ErrorWEnv from CD_ErrorEnv.
const CallDesc CD_ErrorWEnv = {
    "ErrorW", "szSqlState=%p pfNativeError=%p\nszErrorMsg=%p cbErrorMsgMax=%d pcbErrorMsg=%p",
    1,        0,
    kCallEnv, DRV_ErrorEnvOp};
const CallDesc CD_ErrorWDbc = {
    "ErrorW",  "szSqlState=%p pfNativeError=%p\nszErrorMsg=%p cbErrorMsgMax=%d pcbErrorMsg=%p",
    1,         0,
    kCallConn, DRV_ErrorDbcOp};
const CallDesc CD_ErrorWStmt = {
    "ErrorW",  "szSqlState=%p pfNativeError=%p\nszErrorMsg=%p cbErrorMsgMax=%d pcbErrorMsg=%p",
    1,         0,
    kCallStmt, DRV_ErrorStmtOp};
// GetDiagField and GetDiagRec entries have both flags 0. Each exists for four handle kinds, and
// each narrow and wide pair shares one op per kind.
const CallDesc CD_GetDiagFieldEnv = {
    "GetDiagField",
    "RecNumber=%d DiagIdentifier=%d\nDiagInfoPtr=%p BufferLength=%d StringLengthPtr=%p",
    0,
    0,
    kCallEnv,
    DRV_GetDiagFieldEnvOp};
const CallDesc CD_GetDiagFieldDbc = {
    "GetDiagField",
    "RecNumber=%d DiagIdentifier=%d\nDiagInfoPtr=%p BufferLength=%d StringLengthPtr=%p",
    0,
    0,
    kCallConn,
    DRV_GetDiagFieldDbcOp};
const CallDesc CD_GetDiagFieldStmt = {
    "GetDiagField",
    "RecNumber=%d DiagIdentifier=%d\nDiagInfoPtr=%p BufferLength=%d StringLengthPtr=%p",
    0,
    0,
    kCallStmt,
    DRV_GetDiagFieldStmtOp};
const CallDesc CD_GetDiagFieldDesc = {
    "GetDiagField",
    "RecNumber=%d DiagIdentifier=%d\nDiagInfoPtr=%p BufferLength=%d StringLengthPtr=%p",
    0,
    0,
    kCallDesc,
    DRV_GetDiagFieldDescOp};
const CallDesc CD_GetDiagFieldWEnv = {
    "GetDiagFieldW",
    "RecNumber=%d DiagIdentifier=%d\nDiagInfoPtr=%p BufferLength=%d StringLengthPtr=%p",
    0,
    0,
    kCallEnv,
    DRV_GetDiagFieldEnvOp};
const CallDesc CD_GetDiagFieldWDbc = {
    "GetDiagFieldW",
    "RecNumber=%d DiagIdentifier=%d\nDiagInfoPtr=%p BufferLength=%d StringLengthPtr=%p",
    0,
    0,
    kCallConn,
    DRV_GetDiagFieldDbcOp};
const CallDesc CD_GetDiagFieldWStmt = {
    "GetDiagFieldW",
    "RecNumber=%d DiagIdentifier=%d\nDiagInfoPtr=%p BufferLength=%d StringLengthPtr=%p",
    0,
    0,
    kCallStmt,
    DRV_GetDiagFieldStmtOp};
const CallDesc CD_GetDiagFieldWDesc = {
    "GetDiagFieldW",
    "RecNumber=%d DiagIdentifier=%d\nDiagInfoPtr=%p BufferLength=%d StringLengthPtr=%p",
    0,
    0,
    kCallDesc,
    DRV_GetDiagFieldDescOp};
// These formats separate fields with commas and keep the whole trace on one line, unlike the
// newline-split GetDiagField formats.
const CallDesc CD_GetDiagRecEnv = {"GetDiagRec",
                                   "RecNumber=%d, SqlState=%p, NativeErrorPtr=%p, MessageText=%p, "
                                   "BufferLength=%d, TextLengthPtr=%p",
                                   0,
                                   0,
                                   kCallEnv,
                                   DRV_GetDiagRecEnvOp};
const CallDesc CD_GetDiagRecDbc = {"GetDiagRec",
                                   "RecNumber=%d, SqlState=%p, NativeErrorPtr=%p, MessageText=%p, "
                                   "BufferLength=%d, TextLengthPtr=%p",
                                   0,
                                   0,
                                   kCallConn,
                                   DRV_GetDiagRecDbcOp};
const CallDesc CD_GetDiagRecStmt = {"GetDiagRec",
                                    "RecNumber=%d, SqlState=%p, NativeErrorPtr=%p, MessageText=%p, "
                                    "BufferLength=%d, TextLengthPtr=%p",
                                    0,
                                    0,
                                    kCallStmt,
                                    DRV_GetDiagRecStmtOp};
const CallDesc CD_GetDiagRecDesc = {"GetDiagRec",
                                    "RecNumber=%d, SqlState=%p, NativeErrorPtr=%p, MessageText=%p, "
                                    "BufferLength=%d, TextLengthPtr=%p",
                                    0,
                                    0,
                                    kCallDesc,
                                    DRV_GetDiagRecDescOp};
const CallDesc CD_GetDiagRecWEnv = {"GetDiagRecW",
                                    "RecNumber=%d, SqlState=%p, NativeErrorPtr=%p, MessageText=%p, "
                                    "BufferLength=%d, TextLengthPtr=%p",
                                    0,
                                    0,
                                    kCallEnv,
                                    DRV_GetDiagRecEnvOp};
const CallDesc CD_GetDiagRecWDbc = {"GetDiagRecW",
                                    "RecNumber=%d, SqlState=%p, NativeErrorPtr=%p, MessageText=%p, "
                                    "BufferLength=%d, TextLengthPtr=%p",
                                    0,
                                    0,
                                    kCallConn,
                                    DRV_GetDiagRecDbcOp};
const CallDesc CD_GetDiagRecWStmt = {"GetDiagRecW",
                                     "RecNumber=%d, SqlState=%p, NativeErrorPtr=%p, "
                                     "MessageText=%p, BufferLength=%d, TextLengthPtr=%p",
                                     0,
                                     0,
                                     kCallStmt,
                                     DRV_GetDiagRecStmtOp};
const CallDesc CD_GetDiagRecWDesc = {"GetDiagRecW",
                                     "RecNumber=%d, SqlState=%p, NativeErrorPtr=%p, "
                                     "MessageText=%p, BufferLength=%d, TextLengthPtr=%p",
                                     0,
                                     0,
                                     kCallDesc,
                                     DRV_GetDiagRecDescOp};

// Both EndTran entries print no arguments and differ only in handle kind and op.
const CallDesc CD_EndTranStmt = {"EndTran", "", 0, 1, kCallStmt, DRV_EndTranStmtOp};
const CallDesc CD_EndTranDesc = {"EndTran", "", 0, 1, kCallDesc, DRV_EndTranDescOp};

// Holds pointers, so every entry refers to the descriptor object defined above, in declaration
// order. Several entries share a name such as "AllocHandle" or "Error", so the name alone does not
// identify an entry.
const CallDesc* const DRV_CallDescs[] = {
    &CD_DriverConnect,     &CD_DriverConnectW,
    &CD_Connect,           &CD_ConnectW,
    &CD_AllocHandleEnv,    &CD_AllocHandleDbc,
    &CD_AllocHandleStmt,   &CD_AllocHandleDesc,
    &CD_FreeHandleEnv,     &CD_FreeHandleDbc,
    &CD_FreeHandleStmt,    &CD_FreeHandleDesc,
    &CD_AllocEnv,          &CD_AllocConnect,
    &CD_AllocStmt,         &CD_FreeEnv,
    &CD_FreeConnect,       &CD_FreeStmt,
    &CD_SetEnvAttr,        &CD_GetEnvAttr,
    &CD_Disconnect,        &CD_TransactEnv,
    &CD_TransactDbc,       &CD_SetConnectOption,
    &CD_SetConnectOptionW, &CD_GetConnectOption,
    &CD_GetConnectOptionW, &CD_SetConnectAttr,
    &CD_SetConnectAttrW,   &CD_GetConnectAttr,
    &CD_GetConnectAttrW,   &CD_GetFunctions,
    &CD_GetInfo,           &CD_GetInfoW,
    &CD_NativeSql,         &CD_NativeSqlW,
    &CD_Prepare,           &CD_PrepareW,
    &CD_ExecDirect,        &CD_ExecDirectW,
    &CD_Execute,           &CD_NumResultCols,
    &CD_DescribeCol,       &CD_DescribeColW,
    &CD_ColAttribute,      &CD_ColAttributeW,
    &CD_ColAttributes,     &CD_ColAttributesW,
    &CD_BindCol,           &CD_Fetch,
    &CD_FetchScroll,       &CD_ExtendedFetch,
    &CD_GetData,           &CD_SetPos,
    &CD_BulkOperations,    &CD_SetParam,
    &CD_BindParameter,     &CD_ParamData,
    &CD_PutData,           &CD_DescribeParam,
    &CD_NumParams,         &CD_ParamOptions,
    &CD_SetStmtOption,     &CD_GetStmtOption,
    &CD_SetStmtAttr,       &CD_SetStmtAttrW,
    &CD_GetStmtAttr,       &CD_GetStmtAttrW,
    &CD_CloseCursor,       &CD_MoreResults,
    &CD_RowCount,          &CD_GetCursorName,
    &CD_GetCursorNameW,    &CD_SetCursorName,
    &CD_SetCursorNameW,    &CD_GetTypeInfo,
    &CD_GetTypeInfoW,      &CD_Tables,
    &CD_TablesW,           &CD_Columns,
    &CD_ColumnsW,          &CD_ColumnPrivileges,
    &CD_ColumnPrivilegesW, &CD_TablePrivileges,
    &CD_TablePrivilegesW,  &CD_PrimaryKeys,
    &CD_PrimaryKeysW,      &CD_ForeignKeys,
    &CD_ForeignKeysW,      &CD_Statistics,
    &CD_StatisticsW,       &CD_SpecialColumns,
    &CD_SpecialColumnsW,   &CD_Procedures,
    &CD_ProceduresW,       &CD_ProcedureColumns,
    &CD_ProcedureColumnsW, &CD_GetDescField,
    &CD_GetDescFieldW,     &CD_SetDescField,
    &CD_SetDescFieldW,     &CD_GetDescRec,
    &CD_GetDescRecW,       &CD_SetDescRec,
    &CD_CopyDesc,          &CD_ErrorEnv,
    &CD_ErrorDbc,          &CD_ErrorStmt,
    &CD_ErrorWEnv,         &CD_ErrorWDbc,
    &CD_ErrorWStmt,        &CD_GetDiagFieldEnv,
    &CD_GetDiagFieldDbc,   &CD_GetDiagFieldStmt,
    &CD_GetDiagFieldDesc,  &CD_GetDiagFieldWEnv,
    &CD_GetDiagFieldWDbc,  &CD_GetDiagFieldWStmt,
    &CD_GetDiagFieldWDesc, &CD_GetDiagRecEnv,
    &CD_GetDiagRecDbc,     &CD_GetDiagRecStmt,
    &CD_GetDiagRecDesc,    &CD_GetDiagRecWEnv,
    &CD_GetDiagRecWDbc,    &CD_GetDiagRecWStmt,
    &CD_GetDiagRecWDesc,
};
// Computed from the array's size at compile time, so adding or removing an initializer updates the
// count without further edits.
const size_t DRV_CallDescCount = sizeof(DRV_CallDescs) / sizeof(DRV_CallDescs[0]);

// Returns true only when the descriptor's op appears in a fixed list. Flags, handle kind and name
// play no part, so narrow and wide variants always give the same answer.
bool CD_Cancellable(const CallDesc* desc) {
  // A null descriptor yields false rather than being dereferenced.
  if (desc == nullptr) return false;
  // A static const local is initialized once and shared by all calls. It lists 21 operations:
  // execution, fetching, positioned and bulk updates, parameter data transfer, type info and the
  // catalog queries.
  static const DRV_Operation kAtDatabase[] = {
      DRV_ExecuteOp,          DRV_ExecDirectOp,       DRV_FetchOp,           DRV_FetchScrollOp,
      DRV_ExtendedFetchOp,    DRV_MoreResultsOp,      DRV_SetPosOp,          DRV_BulkOperationsOp,
      DRV_ParamDataOp,        DRV_PutDataOp,          DRV_GetTypeInfoOp,     DRV_TablesOp,
      DRV_ColumnsOp,          DRV_ColumnPrivilegesOp, DRV_TablePrivilegesOp, DRV_PrimaryKeysOp,
      DRV_ForeignKeysOp,      DRV_StatisticsOp,       DRV_SpecialColumnsOp,  DRV_ProceduresOp,
      DRV_ProcedureColumnsOp,
  };
  // Linear scan comparing op values. For example, CD_ExecDirectW carries DRV_ExecDirectOp, which
  // is listed, so it returns true; CD_Prepare carries DRV_PrepareOp, which is not, so the loop
  // finishes without a match.
  for (DRV_Operation op : kAtDatabase)
    if (desc->op == op) return true;
  // Every op not in the list falls through to here, including Prepare, GetData, DescribeCol and
  // all handle, attribute and diagnostic calls.
  return false;
}
