// What the records need from the settings (QSettings, as the other settings): this installation's
// handset id, made at the first start; the operator's name; and the server the records are pushed
// to (a connection string without a password: the password is left to ~/.pgpass or asked for each
// time, never kept here). GUI thread only.
#pragma once

#include <QString>
#include <string>

namespace amfield {

class RecordsSetting {
public:
    // `file` empty: the user's settings of the application.
    explicit RecordsSetting(QString file = {}) : file_(std::move(file)) {}

    // The handset id, made (a random UUID) and saved at the first call.
    std::string handsetId() const;
    std::string operatorName() const;
    void saveOperatorName(const std::string& name) const;
    std::string server() const;
    void saveServer(const std::string& conninfo) const;

private:
    QString file_;
};

}  // namespace amfield
