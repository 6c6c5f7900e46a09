// Wrappers of java.sql.DatabaseMetaData. The catalog methods take their Java
// arguments made by the caller (a null jstring passes Java null) and answer
// the ResultSet as a local reference.
#ifndef QMR_DRV_JDBC_J_WRAP_META_H
#define QMR_DRV_JDBC_J_WRAP_META_H

#include "drv_jdbc/j-wrap-types.h"

namespace DatabaseMetaData {

// Getters named by the caller, e.g. "getDatabaseProductName".
// Text: at most size - 1 bytes and a NUL (UTF-8 in UTF-8 mode); null gives
// empty text.
uint32_t getStringByName(JdbcConn* c, jobject md, const char* method, char* buf, uint32_t size);
// method names a getter that takes no arguments and answers a boolean, e.g.
// "supportsBatchUpdates"; its answer goes to *value.
uint32_t getBooleanByName(JdbcConn* c, jobject md, const char* method, uint8_t* value);
uint32_t getIntByName(JdbcConn* c, jobject md, const char* method, int32_t* value);

// fromType and toType are java.sql.Types codes, as JDBC's supportsConvert(int, int) takes them.
uint32_t supportsConvert(JdbcConn* c, jobject md, int32_t fromType, int32_t toType, uint8_t* value);
// level is one of java.sql.Connection's TRANSACTION_ constants.
uint32_t supportsTransactionIsolationLevel(JdbcConn* c, jobject md, int32_t level, uint8_t* value);

// Per JDBC, schema and table are LIKE patterns (% and _), and types is a String[] of table type
// names where null asks for every type.
uint32_t getTables(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                   jobjectArray types, jobject* rs);
uint32_t getCatalogs(JdbcStmt* s, jobject md, jobject* rs);
uint32_t getSchemas(JdbcStmt* s, jobject md, jobject* rs);
// Answers the type names that the types array of getTables may hold.
uint32_t getTableTypes(JdbcStmt* s, jobject md, jobject* rs);
uint32_t getColumns(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                    jstring column, jobject* rs);
uint32_t getProcedureColumns(JdbcStmt* s, jobject md, jstring catalog, jstring schema,
                             jstring procedure, jstring column, jobject* rs);
uint32_t getProcedures(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring procedure,
                       jobject* rs);
uint32_t getFunctions(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring function,
                      jobject* rs);
uint32_t getFunctionColumns(JdbcStmt* s, jobject md, jstring catalog, jstring schema,
                            jstring function, jstring column, jobject* rs);
uint32_t getTablePrivileges(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                            jobject* rs);
uint32_t getColumnPrivileges(JdbcStmt* s, jobject md, jstring catalog, jstring schema,
                             jstring table, jstring column, jobject* rs);
// Per JDBC, unique true keeps only unique indexes, and approximate true lets the driver answer
// cached or approximate statistics.
uint32_t getIndexInfo(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                      bool unique, bool approximate, jobject* rs);
// Unlike in getTables, table here is an exact name per JDBC, not a pattern; the same holds for the
// key and version-column listings below.
uint32_t getPrimaryKeys(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                        jobject* rs);
uint32_t getVersionColumns(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                           jobject* rs);
// scope is one of DatabaseMetaData's bestRow constants (temporary, transaction, session); nullable
// true admits columns that may be null.
uint32_t getBestRowIdentifier(JdbcStmt* s, jobject md, jstring catalog, jstring schema,
                              jstring table, int32_t scope, bool nullable, jobject* rs);
uint32_t getTypeInfo(JdbcStmt* s, jobject md, jobject* rs);
// The pk arguments name the table whose primary or unique key is referenced, and the fk arguments
// name the table that holds the foreign key.
uint32_t getCrossReference(JdbcStmt* s, jobject md, jstring pkCatalog, jstring pkSchema,
                           jstring pkTable, jstring fkCatalog, jstring fkSchema, jstring fkTable,
                           jobject* rs);
// Answers the keys that table's foreign keys reference; getExportedKeys below answers the foreign
// keys that reference table's primary key.
uint32_t getImportedKeys(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                         jobject* rs);
uint32_t getExportedKeys(JdbcStmt* s, jobject md, jstring catalog, jstring schema, jstring table,
                         jobject* rs);

}  // namespace DatabaseMetaData

#endif
