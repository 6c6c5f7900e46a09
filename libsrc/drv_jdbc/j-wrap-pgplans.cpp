// PostgreSQL's server statements made again after a schema change, the
// application's own PREPAREd statements kept.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "drv_jdbc/j-wrap-impl.h"
#include "drv_jdbc/j-wrap-stmt.h"
#include "util/sqllex.h"

using namespace wrapimpl;

namespace PreparedStatement {

namespace {

// Whether a text is one PREPARE statement alone, which runs again as it ran
// first (a text of several would run the others again too).
bool IsOnePrepare(const char* t) {
  const size_t n = std::strlen(t);
  size_t i = 0;
  while (i < n && std::isspace(static_cast<unsigned char>(t[i])) != 0) ++i;
  if (n - i < 8 || strncasecmp(t + i, "prepare", 7) != 0 ||
      std::isspace(static_cast<unsigned char>(t[i + 7])) == 0)
    return false;
  for (; i < n; ++i) {
    if (const size_t skip = sqllex_QuotedLength(t, n, i, SQLLEX_POSTGRESQL)) {
      i += skip - 1;
      continue;
    }
    if (t[i] != ';') continue;
    while (++i < n)
      if (std::isspace(static_cast<unsigned char>(t[i])) == 0) return false;
  }
  return true;
}

// The texts of the application's own PREPAREd statements (local
// references), read through st.
std::vector<jobject> OwnPrepares(JNIEnv* env, jobject st, JdbcStmt* s) {
  std::vector<jobject> texts;
  jstring query = TextArg(s, "SELECT statement FROM pg_prepared_statements WHERE from_sql");
  jobject rs = nullptr;
  if (query == nullptr ||
      JC_CallObjectMethod(env, st, nullptr, "executeQuery",
                          "(Ljava/lang/String;)Ljava/sql/ResultSet;", &rs, query) != 0 ||
      rs == nullptr) {
    JC_DeleteLocal(env, query);
    return texts;
  }
  uint8_t more = 0;
  while (JC_CallBooleanMethod(env, rs, nullptr, "next", "()Z", &more) == 0 && more != 0) {
    jobject text = nullptr;
    if (JC_CallObjectMethod(env, rs, nullptr, "getString", "(I)Ljava/lang/String;", &text, 1) !=
            0 ||
        text == nullptr)
      continue;
    const char* chars = env->GetStringUTFChars(static_cast<jstring>(text), nullptr);
    const bool keep = chars != nullptr && IsOnePrepare(chars);
    if (chars != nullptr) env->ReleaseStringUTFChars(static_cast<jstring>(text), chars);
    if (keep) {
      texts.push_back(text);
    } else {
      JC_DeleteLocal(env, text);
    }
  }
  JC_CallVoidMethod(env, rs, nullptr, "close", "()V");
  JC_DeleteLocal(env, rs);
  JC_DeleteLocal(env, query);
  return texts;
}

// Runs text on st, within a savepoint when a transaction is open: a
// statement that no longer prepares (its table dropped) must not spoil the
// application's work.
void RunKeepingWork(JNIEnv* env, jobject conn, jobject st, jobject text) {
  uint8_t rows = 0;
  jobject savepoint = OpenWorkSavepoint(env, conn);
  const bool failed =
      JC_CallBooleanMethod(env, st, nullptr, "execute", "(Ljava/lang/String;)Z", &rows, text) != 0;
  if (env->ExceptionCheck()) env->ExceptionClear();
  EndWorkSavepoint(env, conn, savepoint, failed);
}

}  // namespace

void dropServerStatements(JdbcStmt* s) {
  JNIEnv* env = Env(s);
  jobject conn = s->connRef != nullptr ? *s->connRef : nullptr;
  if (env == nullptr || conn == nullptr) return;
  jobject st = nullptr;
  if (JC_CallObjectMethod(env, conn, nullptr, "createStatement", "()Ljava/sql/Statement;", &st) !=
          0 ||
      st == nullptr) {
    if (env->ExceptionCheck()) env->ExceptionClear();
    return;
  }
  // The texts are the server's, past the JDBC driver's escapes already.
  JC_CallVoidMethod(env, st, nullptr, "setEscapeProcessing", "(Z)V", JNI_FALSE);
  if (env->ExceptionCheck()) env->ExceptionClear();
  const std::vector<jobject> own = OwnPrepares(env, st, s);
  if (env->ExceptionCheck()) env->ExceptionClear();
  // Only DEALLOCATE ALL tells the JDBC driver that its statements are gone.
  jstring text = TextArg(s, "DEALLOCATE ALL");
  uint8_t rows = 0;
  if (text != nullptr)
    JC_CallBooleanMethod(env, st, nullptr, "execute", "(Ljava/lang/String;)Z", &rows, text);
  if (env->ExceptionCheck()) env->ExceptionClear();
  JC_DeleteLocal(env, text);
  for (jobject prepare : own) {
    RunKeepingWork(env, conn, st, prepare);
    JC_DeleteLocal(env, prepare);
  }
  JC_CallVoidMethod(env, st, nullptr, "close", "()V");
  if (env->ExceptionCheck()) env->ExceptionClear();
  JC_DeleteLocal(env, st);
}

}  // namespace PreparedStatement
