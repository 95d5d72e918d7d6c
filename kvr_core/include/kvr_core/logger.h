#pragma once

#include <kvr_core/kvr_core_global.h>
#include <kvr_core/log_level.h>

#include <QObject>
#include <QString>

namespace kvr {

// Process-wide file logger. Lines go to numbered, size-limited files
// "log_NNNN" in one folder and are written by a thread of the logger's own;
// every written line is also handed to a viewer through sgn_send_to_viewer.
// The static entry points may be called from any thread and do nothing until
// the logger has been started by initChecked().
class KVR_CORE_EXPORT logger : public QObject
{
    Q_OBJECT

public:
    // The file size limit is the given size shifted left by 10 * unit bits;
    // any other value means bytes.
    enum file_size_unit : int
    {
        kilobytes = 1,
        megabytes = 2,
        gigabytes = 3,
    };

    static logger* getInstance();

    // Starts the logger thread on first use and (re)opens logging in folder.
    // A limit whose byte count does not fit 32 bits is clamped to 0xFFFFFFFF.
    // On failure error (when given) receives the reason, else an empty text.
    static bool initChecked(const QString& folder, unsigned max_size, file_size_unit unit,
                            unsigned last_lines, QString* error = nullptr);
    static bool init(const QString& folder, unsigned max_size, file_size_unit unit, unsigned last_lines);

    static void info(const QString& tag, const QString& text);
    static void warning(const QString& tag, const QString& text);
    static void error(const QString& tag, const QString& text);
    static void debug(const QString& tag, const QString& text);

    // Stops the logger for good; must run in the application thread. Also
    // registered as a post routine of the application object.
    static void shutdown();
    // Closes the current file; lines are dropped until the next initChecked().
    static void close();

    // True when the file at path is below the size limit (a missing file has size 0).
    static bool check_file_size(const QString& path);
    // The bit shift that turns a size in the given unit into bytes.
    static int get_file_size_unit(file_size_unit unit);

    QString get_level_string(log_level level) const;
    QString get_date_string() const;
    QString get_time_string() const;

public slots:
    void slt_get_last_string();
    void slt_info(const QString& tag, const QString& text);
    void slt_warning(const QString& tag, const QString& text);
    void slt_error(const QString& tag, const QString& text);
    void slt_debug(const QString& tag, const QString& text);
    // A meta-call with fewer arguments writes an information line "FLUSH".
    void log(kvr::log_level level = kvr::log_level::info, const QString& tag = QStringLiteral("FLUSH"),
             const QString& text = QStringLiteral("flush"));

signals:
    void sgn_info(const QString& tag, const QString& text);
    void sgn_warning(const QString& tag, const QString& text);
    void sgn_error(const QString& tag, const QString& text);
    void sgn_debug(const QString& tag, const QString& text);
    void sgn_send_to_viewer(const QString& level, const QString& date, const QString& time,
                            const QString& tag, const QString& text);
    void sgn_reset_viewer();

private:
    logger();
    ~logger() override;

    static QString find_last_file();
    static bool open_file();
    static void output_last_strings();

    // Touched only in the thread the instance lives in.
    bool ready = false;
};

} // namespace kvr
