#include "TestMain.h"
class T : public QObject { Q_OBJECT };
KV512_TEST_MAIN(T)
#include "tst_simprogram.moc"
