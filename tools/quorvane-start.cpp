// quorvane-start: what the desktop menu runs. On a first start (no aliases.ini and no directory
// of the default alias yet) it makes the alias "contabil" as `quorvane-db create` does, then it
// starts `quorvane`, which lies beside it, with the same arguments, and ends as it ends. An alias
// that aliases.ini names is never made here: its directory may be a share not mounted yet. When
// the program could not start, after its own error it says in one line what to check.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "data/admin.h"
#include "engine/alias.h"
#include "engine/file_limits.h"
#include "ui/application.h"
#include "ui/dialogs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The program's exit status when the window could not be created.
constexpr int kStartFailed = 1;

bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Makes the default alias when this is the first start; the reason when making it failed.
std::optional<std::string> makeDefaultAliasOnFirstStart() {
    if (exists(engine::aliasConfigPath())) return std::nullopt;
    try {
        const engine::AliasConfig config = engine::resolveAlias(startup::kAlias);
        if (exists(config.path)) return std::nullopt;
        std::cout << "Primeiro início: criando o alias \"" << config.name << "\" em " << config.path
                  << '\n';
        std::unique_ptr<engine::Driver> driver = engine::openAlias(config);
        if (data::createTableFiles(*driver, std::cout) != data::AdminOk)
            return "veja as mensagens de quorvane-start";
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// The one line that says what to check when the program could not start.
std::string whatToCheck(const std::optional<std::string>& creationFailure) {
    const std::string iniPath = engine::aliasConfigPath();
    const std::string alias = std::string("\"") + startup::kAlias + "\"";
    try {
        const engine::AliasConfig config = engine::resolveAlias(startup::kAlias);
        if (creationFailure)
            return "Não foi possível criar o alias " + alias + " em " + config.path + ": " +
                   *creationFailure + ".";
        if (!exists(iniPath))
            return "Verifique os arquivos do alias " + alias + " em " + config.path +
                   ": \"quorvane-db check\" mostra o que falta ou está danificado.";
        if (config.driver == "postgresql")
            return "Verifique o alias " + alias + " em " + iniPath +
                   ": o servidor PostgreSQL de \"conninfo\" precisa estar acessível e a senha, "
                   "em ~/.pgpass; \"quorvane-db check\" mostra o que falta.";
        return "Verifique o alias " + alias + " em " + iniPath + ": o diretório " + config.path +
               " precisa existir e estar acessível (um compartilhamento de rede, montado); "
               "\"quorvane-db check\" mostra o que falta.";
    } catch (const std::exception& error) {
        return "Verifique " + iniPath + ": " + error.what() + ".";
    }
}

// Shows `line` in a message box, or on standard error where there is no display to show it on.
void tell(int argc, char** argv, const std::string& line) {
    const bool display = qEnvironmentVariableIsSet("DISPLAY") ||
                         qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                         qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!display) {
        std::cerr << "quorvane-start: " << line << std::endl;
        return;
    }
    QApplication application(argc, argv);
    ui::Application::setTitle(startup::applicationTitle());
    ui::Application::translateQt(QLocale::system());
    ui::Dialogs::current().message(line);
}

// Runs the program at `path` with this launcher's arguments and waits for it; its exit status.
int runProgram(const std::string& path, char** argv) {
    std::vector<char*> arguments{const_cast<char*>(path.c_str())};
    for (char** argument = argv + 1; *argument; ++argument) arguments.push_back(*argument);
    arguments.push_back(nullptr);
    pid_t child = 0;
    if (const int error =
            posix_spawn(&child, path.c_str(), nullptr, nullptr, arguments.data(), environ)) {
        std::cerr << "quorvane-start: " << path << ": " << std::strerror(error) << std::endl;
        return kStartFailed;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return kStartFailed;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
    engine::refuseWritesBeyondFileSizeLimit();
    // 1. A first start makes the default alias.
    const std::optional<std::string> creationFailure = makeDefaultAliasOnFirstStart();
    if (creationFailure)
        std::cerr << "quorvane-start: " << whatToCheck(creationFailure) << std::endl;

    // 2. The program beside this launcher.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const std::string program = (self.parent_path() / "quorvane").string();
    if (error || !exists(program)) {
        tell(argc, argv,
             "O programa quorvane não foi encontrado ao lado de quorvane-start (" + program + ").");
        return kStartFailed;
    }
    std::cout << std::flush;  // what this launcher said comes before what the program says
    const int status = runProgram(program, argv);

    // 3. When it could not start, after its own error: what to check.
    if (status == kStartFailed) tell(argc, argv, whatToCheck(creationFailure));
    return status;
}
