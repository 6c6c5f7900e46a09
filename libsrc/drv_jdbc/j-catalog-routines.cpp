// What a function returns, where its JDBC driver lists only its parameters.
// HSQLDB's driver gives a function's parameters under both
// getProcedureColumns and getFunctionColumns, and neither the value it
// returns nor the columns of the table it returns. The query that calls it,
// prepared and never run, describes them; the rows join the kept
// SQLProcedureColumns result as the driver's own rows would.
#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drv_jdbc/j-catalog.h"
#include "drv_jdbc/j-exec.h"
#include "drv_jdbc/j-handles.h"
#include "drv_jdbc/j-jni.h"
#include "drv_jdbc/j-sqltypes.h"
#include "drv_jdbc/j-wrap-conn.h"
#include "drv_jdbc/j-wrap-rs.h"
#include "drv_jdbc/j-wrap-stmt.h"
#include "util/owners.h"
#include "util/textconv.h"

namespace {

constexpr jint kFrame = 32;
// getFunctions' FUNCTION_TYPE.
constexpr int32_t kReturnsResult = 1, kReturnsTable = 2;
// getFunctionColumns' COLUMN_TYPE of the parameters a call passes.
constexpr int32_t kColumnIn = 1, kColumnInOut = 2;

// Text in the statement's own form: UTF-8 for a wide statement, the
// system's 8-bit form otherwise.
struct Text {
  bool null = true;
  std::string text;
};

Text ReadText(JdbcStmt* s, jobject rs, int32_t column) {
  Text t;
  COLSET_LONG v{};
  const uint32_t rc = s->wide != 0 ? ResultSet::getStringLongW(s, rs, column, &v)
                                   : ResultSet::getStringLong(s, rs, column, &v);
  UniqueFree<void> owned(v.value);
  if (rc != 0) return t;
  if (s->wide != 0 && v.value != nullptr) {
    UniqueFree<char> utf8(utf16_to_utf8_dupn(static_cast<const char16_t*>(v.value), v.length));
    if (utf8 != nullptr) t.text = utf8.get();
  } else if (v.value != nullptr) {
    t.text.assign(static_cast<const char*>(v.value), v.length);
  }
  uint8_t wasNull = 1;
  if (ResultSet::wasNull(s, rs, &wasNull) == 0) t.null = wasNull != 0;
  return t;
}

int32_t ReadInt(JdbcStmt* s, jobject rs, int32_t column) {
  int32_t v = 0;
  return ResultSet::getInt(s, rs, column, &v) == 0 ? v : 0;
}

struct Routine {
  Text cat, schema, name;
  int32_t kind = 0;
  std::map<int32_t, std::string> args;  // by position: the type of the NULL each passes
  bool listsResults = false;  // the driver lists a return value, an output or a result column
  bool callable = true;       // every parameter's type can be written as the call's text
};

// A type as the catalog writes it goes into the call's text only when it
// is one type and nothing else: a word first, then words, sizes and array
// bounds in balanced brackets. Any other (a type named with a quote or a
// comment) leaves the routine undescribed rather than put the catalog's
// text into a statement.
bool WritableType(const std::string& type) {
  if (type.empty() || !std::isalpha(static_cast<unsigned char>(type[0]))) return false;
  std::string open;
  for (const char c : type) {
    if (c == '(' || c == '[') {
      open.push_back(c == '(' ? ')' : ']');
    } else if (c == ')' || c == ']') {
      if (open.empty() || open.back() != c) return false;
      open.pop_back();
    } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ' ' && c != ',') {
      return false;
    }
  }
  return open.empty();
}

// The routines getFunctions lists, by specific name.
std::map<std::string, Routine> ReadRoutines(JdbcStmt* s, jobject rs) {
  constexpr int32_t kFunctionType = 5, kSpecificName = 6;
  std::map<std::string, Routine> out;
  uint8_t more = 0;
  while (ResultSet::next(s, rs, &more) == 0 && more != 0) {
    Routine r;
    r.kind = ReadInt(s, rs, kFunctionType);
    if (r.kind != kReturnsResult && r.kind != kReturnsTable) continue;
    r.cat = ReadText(s, rs, 1);
    r.schema = ReadText(s, rs, 2);
    r.name = ReadText(s, rs, 3);
    const Text specific = ReadText(s, rs, kSpecificName);
    if (!r.name.null && !specific.null) out.emplace(specific.text, std::move(r));
  }
  return out;
}

std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q.append(c == '"' ? 2 : 1, c);
  return q + "\"";
}

// A parameter's type from the JDBC driver's description, which picks the
// routine among others of its name; character, binary and decimal types
// carry their sizes, which some databases require there.
std::string SizedType(int32_t type, const std::string& name, int32_t precision, int32_t scale) {
  std::string t = name;
  switch (type) {
    case JDBC_CHAR:
    case JDBC_VARCHAR:
    case JDBC_NCHAR:
    case JDBC_NVARCHAR:
    case JDBC_BINARY:
    case JDBC_VARBINARY:
      if (precision > 0) t += "(" + std::to_string(precision) + ")";
      break;
    case JDBC_NUMERIC:
    case JDBC_DECIMAL:
      if (precision > 0) t += "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
      break;
    default: break;
  }
  return t;
}

// Each routine's parameters from getFunctionColumns, and whether the driver
// lists anything the routine gives back.
void ReadParameters(JdbcStmt* s, jobject rs, std::map<std::string, Routine>* routines) {
  constexpr int32_t kKind = 5, kType = 6, kTypeName = 7, kPrecision = 8, kScale = 10, kOrdinal = 15,
                    kSpecificName = 17;
  uint8_t more = 0;
  while (ResultSet::next(s, rs, &more) == 0 && more != 0) {
    const auto it = routines->find(ReadText(s, rs, kSpecificName).text);
    if (it == routines->end()) continue;
    const int32_t kind = ReadInt(s, rs, kKind);
    if (kind != kColumnIn && kind != kColumnInOut) {
      it->second.listsResults = true;
      continue;
    }
    const std::string type = SizedType(ReadInt(s, rs, kType), ReadText(s, rs, kTypeName).text,
                                       ReadInt(s, rs, kPrecision), ReadInt(s, rs, kScale));
    it->second.callable = it->second.callable && WritableType(type);
    it->second.args[ReadInt(s, rs, kOrdinal)] = type;
  }
}

// The parameters' types as the database declares them, where its
// INFORMATION_SCHEMA.PARAMETERS writes them out as DTD_IDENTIFIER (HSQLDB's
// does; its JDBC driver names intervals CHARACTER VARYING, a UUID BINARY of
// 16 and a BIT VARYING without its length, none of which a call takes).
// One statement, prepared at the first routine asked for, serves them all.
class DeclaredTypes {
 public:
  explicit DeclaredTypes(JdbcStmt* s) : s_(s) {}
  ~DeclaredTypes() {
    if (ps_ != nullptr && Statement::close(s_, ps_) != 0) errClear(&s_->errors);
  }
  DeclaredTypes(const DeclaredTypes&) = delete;
  DeclaredTypes& operator=(const DeclaredTypes&) = delete;

  // The routine's parameters with their declared types in place of the JDBC
  // driver's, when the database declares a type it can write for each.
  void Apply(const std::string& specific, Routine* r) {
    if (r->schema.null || !Prepared()) return;
    const std::map<int32_t, std::string> declared = Read(r->schema.text, specific);
    for (const auto& arg : r->args) {
      const auto it = declared.find(arg.first);
      if (it == declared.end() || !WritableType(it->second)) return;
    }
    for (auto& arg : r->args) arg.second = declared.at(arg.first);
    r->callable = true;
  }

 private:
  // DTD_IDENTIFIER by ORDINAL_POSITION; none when the query fails.
  std::map<int32_t, std::string> Read(const std::string& schema, const std::string& specific) {
    JC_LocalFrame frame(s_->jniEnv, kFrame);
    std::map<int32_t, std::string> declared;
    uint8_t isResult = 0, more = 0;
    jobject rs = nullptr;
    if (PreparedStatement::setString(s_, ps_, 1, schema.c_str()) == 0 &&
        PreparedStatement::setString(s_, ps_, 2, specific.c_str()) == 0 &&
        PreparedStatement::execute(s_, ps_, &isResult) == 0 && isResult != 0 &&
        PreparedStatement::getResultSet(s_, ps_, &rs) == 0 && rs != nullptr) {
      while (ResultSet::next(s_, rs, &more) == 0 && more != 0) {
        const Text type = ReadText(s_, rs, 2);
        if (!type.null) declared[ReadInt(s_, rs, 1)] = type.text;
      }
      if (ResultSet::close(s_, rs) != 0) errClear(&s_->errors);
    }
    errClear(&s_->errors);
    return declared;
  }

  bool Prepared() {
    if (!tried_) {
      tried_ = true;
      if (Connection::prepareStatement(
              s_, s_->conn->connection,
              "SELECT ORDINAL_POSITION, DTD_IDENTIFIER FROM INFORMATION_SCHEMA.PARAMETERS"
              " WHERE SPECIFIC_SCHEMA = ? AND SPECIFIC_NAME = ?",
              &ps_) != 0) {
        // No such view (Derby): the JDBC driver's types stand.
        errClear(&s_->errors);
        ps_ = nullptr;
      }
    }
    return ps_ != nullptr;
  }

  JdbcStmt* s_;
  jobject ps_ = nullptr;
  bool tried_ = false;
};

std::string CallText(const Routine& r) {
  std::string call = r.schema.null ? "" : Quoted(r.schema.text) + ".";
  call += Quoted(r.name.text) + "(";
  const char* sep = "";
  for (const auto& arg : r.args) {
    call += sep + ("CAST(NULL AS " + arg.second + ")");
    sep = ", ";
  }
  call += ")";
  return r.kind == kReturnsTable ? "SELECT * FROM TABLE(" + call + ")" : "VALUES (" + call + ")";
}

struct Column {
  std::string name, typeName;
  int32_t type = 0, precision = 0, scale = 0, nullable = SQL_NULLABLE_UNKNOWN;
};

using TextGetter = uint32_t (*)(JdbcStmt*, jobject, int32_t, char**);

std::string TextOf(JdbcStmt* s, jobject md, int32_t column, TextGetter get) {
  char* copy = nullptr;
  const uint32_t rc = get(s, md, column, &copy);
  UniqueFree<char> owned(copy);
  return rc == 0 && owned != nullptr ? std::string(owned.get()) : std::string();
}

// The columns the query's result would have; none when the database
// cannot prepare it.
std::vector<Column> Describe(JdbcStmt* s, const std::string& sql) {
  JC_LocalFrame frame(s->jniEnv, kFrame);
  std::vector<Column> out;
  jobject ps = nullptr, md = nullptr;
  int32_t count = 0;
  if (Connection::prepareStatement(s, s->conn->connection, sql.c_str(), &ps) != 0) return out;
  if (PreparedStatement::getMetaData(s, ps, &md) == 0 && md != nullptr &&
      ResultSetMetaData::getColumnCount(s, md, &count) == 0) {
    for (int32_t i = 1; i <= count; ++i) {
      Column c;
      c.name = TextOf(s, md, i, ResultSetMetaData::getColumnLabel);
      c.typeName = TextOf(s, md, i, ResultSetMetaData::getColumnTypeName);
      if (ResultSetMetaData::getColumnType(s, md, i, &c.type) != 0 ||
          ResultSetMetaData::getPrecision(s, md, i, &c.precision) != 0 ||
          ResultSetMetaData::getScale(s, md, i, &c.scale) != 0 ||
          ResultSetMetaData::isNullable(s, md, i, &c.nullable) != 0) {
        out.clear();
        break;
      }
      out.push_back(std::move(c));
    }
  }
  if (Statement::close(s, ps) != 0) errClear(&s->errors);
  return out;
}

void PutText(const CatCell& cell, const Text& t) {
  if (t.null)
    cell.SetNull(true);
  else
    cell.SetText(t.text.c_str());
}

void PutText(const CatCell& cell, const std::string& t) { cell.SetText(t.c_str()); }

// Row r of set as a JDBC 4 driver would give it, before the row hook.
void FillRow(COLSET* set, uint32_t r, const Routine& routine, const Column& c, bool isReturn) {
  auto at = [&](uint32_t column) { return CatCell{&set->cols[column - 1], r}; };
  PutText(at(1), routine.cat);
  PutText(at(2), routine.schema);
  PutText(at(3), routine.name);
  PutText(at(4), isReturn ? std::string("RETURN_VALUE") : c.name);
  at(5).SetInt(isReturn ? SQL_RETURN_VALUE : SQL_RESULT_COL);
  at(6).SetInt(c.type);
  PutText(at(7), c.typeName);
  at(8).SetInt(c.precision);
  at(10).SetInt(c.scale);
  if (c.type == JDBC_NUMERIC || c.type == JDBC_DECIMAL) at(11).SetInt(10);
  at(12).SetInt(c.nullable);
  PutText(at(19), std::string(c.nullable == SQL_NO_NULLS ? "NO" : "YES"));
}

// The rows of one routine, through the row hook, which numbers the result
// columns from 1 in their order; false when the buffer cannot be made.
bool Rows(JdbcStmt* s, const Routine& r, const std::vector<Column>& cols, COLSET* set) {
  const bool isReturn = r.kind == kReturnsResult;
  if (isReturn && cols.size() != 1) return false;
  const auto n = static_cast<uint32_t>(cols.size());
  // PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME, COLUMN_NAME, TYPE_NAME.
  catRoomFor(s, 0, r.cat.text.size());
  catRoomFor(s, 1, r.schema.text.size());
  catRoomFor(s, 2, r.name.text.size());
  for (const Column& c : cols) {
    catRoomFor(s, 3, c.name.size());
    catRoomFor(s, 6, c.typeName.size());
  }
  if (ColSetBuild(s->cols, s->colCount, n, set) != 0 || set->cols_used < 19) return false;
  for (uint32_t i = 0; i < n; ++i) FillRow(set, i, r, cols[i], isReturn);
  set->rows_held = n;
  s->lastProcName.clear();
  catProcColumnsRowHook(s, set);
  return true;
}

}  // namespace

uint32_t catFunctionOrdinal(JdbcStmt* s, jobject rs, COLSET* set, uint32_t row) {
  // getFunctionColumns' ORDINAL_POSITION into SQLProcedureColumns' own.
  constexpr int32_t kJdbcOrdinal = 15;
  constexpr uint32_t kOdbcOrdinal = 18;
  if (set->cols_used < kOdbcOrdinal) return 0;
  const CatCell ordinal{&set->cols[kOdbcOrdinal - 1], row};
  int32_t v = 0;
  uint8_t isNull = 1;
  if (ResultSet::getInt(s, rs, kJdbcOrdinal, &v) != 0 || ResultSet::wasNull(s, rs, &isNull) != 0) {
    // A driver without the column: the row hook counts the rows instead.
    errClear(&s->errors);
    isNull = 1;
  }
  if (isNull != 0)
    ordinal.SetNull(true);
  else
    ordinal.SetInt(v);
  return 0;
}

bool catPatternMatches(const char* pattern, const char* name) {
  if (pattern == nullptr) return true;
  // One pass with a step back to the last '%' on a mismatch: a pattern of
  // many '%' costs no more than the name's length times the pattern's.
  const char *p = pattern, *n = name, *afterPercent = nullptr, *retry = nullptr;
  while (*n != '\0') {
    if (*p == '%') {
      afterPercent = ++p;
      retry = n;
      continue;
    }
    const bool escaped = *p == '\\' && p[1] != '\0';
    const char want = escaped ? p[1] : *p;
    if (*p != '\0' && !escaped && *p == '_') {
      // One character, whole: the bytes that go on a UTF-8 sequence too.
      ++p;
      ++n;
      while ((static_cast<unsigned char>(*n) & 0xC0) == 0x80) ++n;
    } else if (*p != '\0' && want == *n) {
      p += escaped ? 2 : 1;
      ++n;
    } else if (afterPercent != nullptr) {
      p = afterPercent;
      n = ++retry;
    } else {
      return false;
    }
  }
  while (*p == '%') ++p;
  return *p == '\0';
}

void catAddRoutineResults(JdbcStmt* s, jobject functions, jobject columns) {
  JC_LocalFrame frame(s->jniEnv, kFrame);
  std::map<std::string, Routine> routines = ReadRoutines(s, functions);
  if (!routines.empty()) ReadParameters(s, columns, &routines);
  const bool functionColumns = s->functionColumns;
  const int32_t limit = s->fetchColLimit;
  s->functionColumns = false;
  s->fetchColLimit = 19;
  DeclaredTypes declared(s);
  for (auto& entry : routines) {
    Routine& r = entry.second;
    if (r.listsResults) continue;
    declared.Apply(entry.first, &r);
    if (!r.callable) continue;
    const std::vector<Column> cols = Describe(s, CallText(r));
    COLSET set;
    if (!cols.empty() && Rows(s, r, cols, &set)) catKeepMoreRows(s, set, r.kind == kReturnsResult);
    ColSetFreeColumns(&set);
  }
  s->functionColumns = functionColumns;
  s->fetchColLimit = limit;
  errClear(&s->errors);
}
