// The application's transaction as the JDBC connection holds it: whether an
// error has aborted it, and savepoints that let one step of it fail alone.
#ifndef QMR_DRV_JDBC_J_TXN_H
#define QMR_DRV_JDBC_J_TXN_H

#include <jni.h>

#include <cstdint>

#include "drv_jdbc/j-records.h"

// Whether the JDBC connection says that an error aborted its transaction,
// which the database then rolls back whatever is asked (PostgreSQL's: its
// JDBC driver's getTransactionState answers FAILED). False where the JDBC
// driver tells no such state.
bool AGT_TransactionAborted(JdbcConn* c);

// What ends a transaction by committing it (a commit, auto-commit switched
// on) asks this first: a transaction an error aborted is rolled back, and the
// answer is ERR_TRANSACTION_ABORTED with its record posted, so the caller
// commits nothing and says so. 0 where the transaction may commit, or the
// rollback's own failure.
uint32_t AGT_RollBackIfAborted(JdbcConn* c);

// A savepoint around one step of the application's transaction, set only
// with auto-commit off: Undo rolls the step back, so that its failure leaves
// the rest of the transaction alive (PostgreSQL otherwise aborts all of it).
// Released when it goes. A JDBC driver that refuses savepoints leaves the
// step without one; what it says of that is not the application's concern.
class JdbcStepSavepoint {
 public:
  explicit JdbcStepSavepoint(uint32_t stmt);  // the agent statement the step runs on
  ~JdbcStepSavepoint();
  JdbcStepSavepoint(const JdbcStepSavepoint&) = delete;
  JdbcStepSavepoint& operator=(const JdbcStepSavepoint&) = delete;
  void Undo();

 private:
  JNIEnv* env_ = nullptr;
  jobject conn_ = nullptr;
  jobject savepoint_ = nullptr;
};

#endif
