// The least a Qt Widgets program does before its first window is on the screen:
// one window, painted once. StartupBench measures Qirra beside it. Built twice:
// with the Qt modules Qirra links (QIRRA_FLOOR_ALL_MODULES), and with QtCore and
// QtWidgets only. The first paint appends one line in Qirra's log format to the
// file named by the first argument.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#ifdef QIRRA_FLOOR_ALL_MODULES
#include <QNetworkAccessManager>
#include <QSvgRenderer>
#include <QWebChannel>
#include <QWebEngineView>
#endif

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

class TFloorWindow : public QWidget
{
public:
    explicit TFloorWindow(QString reportFile) : FReportFile(std::move(reportFile))
    {
        auto* column = new QVBoxLayout(this);
        column->addWidget(new QLabel(QStringLiteral("floor"), this));
        resize(320, 520);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (FReported)
            return;
        FReported = true;
        const QByteArray line =
            QStringLiteral("[%1] [INFO] window shown\n")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz")))
                .toUtf8();
        const int fd = ::open(QFile::encodeName(FReportFile).constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
            ::close(fd);
        }
    }

private:
    QString FReportFile;
    bool FReported = false;
};

} // namespace

int main(int argc, char** argv)
{
#ifdef QIRRA_FLOOR_ALL_MODULES
    // As in Qirra: web views need it before the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TFloorWindow window(QString::fromLocal8Bit(argv[1]));
#ifdef QIRRA_FLOOR_ALL_MODULES
    // One class of each module is named, so no linker drops a library as unused.
    const QMetaObject* linked[] = {&QNetworkAccessManager::staticMetaObject, &QSvgRenderer::staticMetaObject,
                                   &QWebChannel::staticMetaObject, &QWebEngineView::staticMetaObject};
    QStringList names;
    for (const QMetaObject* meta : linked)
        names.append(QString::fromLatin1(meta->className()));
    window.setObjectName(names.join(u','));
#endif
    window.show();
    return QApplication::exec();
}
