/*
 * Asks the JDBC connection, through reflection, whether an error aborted its transaction, and
 * rolls such a transaction back before anything commits it. JdbcStepSavepoint sets a savepoint
 * around one step only when auto-commit is off; Undo rolls back to it, and the destructor releases
 * it. A connection whose driver answers no state is marked once and never asked again.
 */
#include "drv_jdbc/j-txn.h"

#include <cstdlib>
#include <cstring>

#include "drv_jdbc/j-jni.h"
#include "drv_jdbc/j-methods.h"
#include "drv_jdbc/j-stmt.h"
#include "drv_jdbc/j-wrap.h"
#include "util/errcodes.h"

namespace {

// Java calls whose failure only means "not known" or "no savepoint".
bool Quiet(JNIEnv* env, uint32_t rc) {
  // True only when the call succeeded and no Java exception is pending; any pending exception is
  // cleared so that later JNI calls can proceed.
  if (rc == 0 && !env->ExceptionCheck()) return true;
  env->ExceptionClear();
  return false;
}

// The connection's getTransactionState(), found by reflection: the method is
// no JDBC one, and the type it answers is the JDBC driver's own.
jobject TransactionState(JNIEnv* env, jobject conn) {
  jobject cls = nullptr, method = nullptr, state = nullptr;
  jstring name = JC_NewString(env, "getTransactionState", 1);
  // The chain stops at its first failure; a null parameter-types array asks getMethod for the
  // method that takes no arguments.
  const bool found =
      name != nullptr &&
      Quiet(env,
            JC_CallObjectMethod(env, conn, nullptr, "getClass", "()Ljava/lang/Class;", &cls)) &&
      Quiet(env,
            JC_CallObjectMethod(env, cls, nullptr, "getMethod",
                                "(Ljava/lang/String;[Ljava/lang/Class;)Ljava/lang/reflect/Method;",
                                &method, name, nullptr)) &&
      method != nullptr;
  if (found)
    Quiet(env, JC_CallObjectMethod(env, method, nullptr, "invoke",
                                   "(Ljava/lang/Object;[Ljava/lang/Object;)Ljava/lang/Object;",
                                   &state, conn, nullptr));
  // Clears what a failed JC_NewString left, since the chain then never reached Quiet.
  env->ExceptionClear();
  JC_DeleteLocal(env, name);
  JC_DeleteLocal(env, cls);
  JC_DeleteLocal(env, method);
  return state;
}

}  // namespace

bool AGT_TransactionAborted(JdbcConn* c) {
  JNIEnv* env = c->jniEnv;
  // Without an environment or a connection, or once the state is known to be missing, the answer
  // is false and Java is not called.
  if (env == nullptr || c->connection == nullptr || c->txnStateUnknown) return false;
  jobject state = TransactionState(env, c->connection);
  // Asked once in vain, never again: the JDBC driver has no such state.
  if (state == nullptr) {
    c->txnStateUnknown = true;
    return false;
  }
  jobject text = nullptr;
  char* name = nullptr;
  if (Quiet(env,
            JC_CallObjectMethod(env, state, nullptr, "toString", "()Ljava/lang/String;", &text)))
    name = JC_GetTextCopy(env, static_cast<jstring>(text), 1);
  // Only the text FAILED counts; a failed toString or any other state answers false.
  const bool failed = name != nullptr && std::strcmp(name, "FAILED") == 0;
  std::free(name);
  JC_DeleteLocal(env, text);
  JC_DeleteLocal(env, state);
  return failed;
}

uint32_t AGT_RollBackIfAborted(JdbcConn* c) {
  if (!AGT_TransactionAborted(c)) return 0;
  ++c->schemaEpoch;  // as at any rollback: a change to the schema may be undone
  if (uint32_t rc = Connection::rollback(c, c->connection)) return rc;
  errPostIndex(&c->errors, ERR_TRANSACTION_ABORTED);
  return ERR_TRANSACTION_ABORTED;
}

JdbcStepSavepoint::JdbcStepSavepoint(uint32_t stmt) {
  JdbcStmt* s = nullptr;
  if (enterStmt(stmt, &s) != 0 || s->connRef == nullptr || *s->connRef == nullptr) return;
  JNIEnv* env = s->jniEnv;
  jobject conn = *s->connRef;
  uint8_t autoCommit = 1;
  // autoCommit starts at 1, so a failed query counts as auto-commit on and no savepoint is set.
  if (!Quiet(env, JM_CallBoolean(env, conn, JM_ConnGetAutoCommit, &autoCommit)) || autoCommit != 0)
    return;
  jobject sp = nullptr;
  if (!Quiet(env, JM_CallObject(env, conn, JM_ConnSetSavepoint, &sp)) || sp == nullptr) return;
  // The members are set only once a savepoint exists; every earlier return leaves savepoint_ null,
  // so Undo and the destructor do nothing.
  env_ = env;
  conn_ = conn;
  savepoint_ = sp;
}

void JdbcStepSavepoint::Undo() {
  if (savepoint_ != nullptr) Quiet(env_, JM_CallVoid(env_, conn_, JM_ConnRollbackTo, savepoint_));
}

JdbcStepSavepoint::~JdbcStepSavepoint() {
  if (savepoint_ == nullptr) return;
  Quiet(env_, JM_CallVoid(env_, conn_, JM_ConnReleaseSavepoint, savepoint_));
  // The savepoint is a local reference of the constructing thread's environment, so it is deleted
  // only after the release.
  env_->DeleteLocalRef(savepoint_);
}
