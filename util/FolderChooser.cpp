/*
 * Wraps QFileDialog as a folder-only chooser that, when creation is allowed, accepts a typed path
 * to a missing folder after a yes/no prompt. run is the entry point: if tests queued chooser
 * answers it replays them through answerFromQueue, else it shows the dialog modally and returns
 * chosen(). Both routes go through decide, which sorts a path into a Decision and gives the folder
 * with native separators. The queues behind queued() are shared by the whole process and last
 * until used up or cleared by takeUnusedAnswers.
 */
#include "util/FolderChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QQueue>
#include <QScreen>

namespace {

// The answers tests queued. The one piece of process-wide state here, and
// only tests write it; the window never does.
struct QueuedAnswers
{
    QQueue<std::optional<QString>> chooser;
    QQueue<bool> create;
};

QueuedAnswers &queued()
{
    // A function-local static, so the queues are built on first use and every chooser in the
    // process shares them.
    static QueuedAnswers answers;
    return answers;
}

} // namespace

FolderChooser::FolderChooser(QWidget *parent, bool allowCreate, const QString &start)
    : QFileDialog(parent, tr("选择目录"), start), m_allowCreate(allowCreate)
{
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    setOption(QFileDialog::ShowDirsOnly);
    // ReadOnly hides the dialog's new-folder action, so it is set exactly when creation is not
    // allowed.
    setOption(QFileDialog::ReadOnly, !allowCreate); // no "new folder" without creation
}

std::unique_ptr<QMessageBox> FolderChooser::createPrompt(QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, tr("选择目录"),
                                             tr("指定的目录不存在. 创建吗?"),
                                             QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

bool FolderChooser::confirmCreate(QWidget *parent)
{
    // A queued create answer is used up in place of the prompt, even while a real dialog is
    // showing.
    if (!queued().create.isEmpty())
        return queued().create.dequeue();
    return createPrompt(parent)->exec() == QMessageBox::Yes;
}

FolderChooser::Decision FolderChooser::decide(const QString &path, bool allowCreate,
                                              QWidget *parent)
{
    // QFileDialog refuses a folder that does not exist with a warning of its
    // own; with creation allowed we ask instead, and take the typed path on Yes.
    if (allowCreate && !QFileInfo::exists(path)) {
        if (!confirmCreate(parent))
            return {Decision::StayOpen, {}};
        // The typed path is kept as given; only its separators change, it is not cleaned.
        return {Decision::TakeNew, QDir::toNativeSeparators(path)};
    }
    const QFileInfo info(path);
    if (!info.isDir())
        return {Decision::Refuse, {}};
    // cleanPath drops trailing separators and dot segments, but a root such as C:/ keeps its
    // separator.
    return {Decision::TakeExisting,
            QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()))};
}

void FolderChooser::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    const Decision decision = decide(files.first(), m_allowCreate, this);
    // Set before the switch, so StayOpen and Refuse leave chosen() empty.
    m_chosen = decision.folder;
    switch (decision.kind) {
    case Decision::TakeNew:
        // QDialog::accept closes at once, skipping QFileDialog's own check, which would turn down
        // the missing folder.
        QDialog::accept();
        break;
    case Decision::StayOpen:
        break;
    case Decision::TakeExisting:
    case Decision::Refuse:
        // Existing folders and refused paths go through QFileDialog's own accept, which deals with
        // a non-folder itself.
        QFileDialog::accept();
        break;
    }
}

void FolderChooser::showEvent(QShowEvent *event)
{
    QFileDialog::showEvent(event);
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        // Done after the base showEvent so the frame size is known; the available area leaves out
        // taskbars.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void FolderChooser::setNextAnswer(std::optional<QString> path)
{
    queued().chooser.enqueue(std::move(path));
}

void FolderChooser::setNextCreateAnswer(bool yes)
{
    queued().create.enqueue(yes);
}

int FolderChooser::takeUnusedAnswers()
{
    const auto unused = int(queued().chooser.size() + queued().create.size());
    queued() = {};
    return unused;
}

QString FolderChooser::answerFromQueue(bool allowCreate, const QString &start, QWidget *parent)
{
    while (!queued().chooser.isEmpty()) {
        const std::optional<QString> answer = queued().chooser.dequeue();
        // nullopt stands for Cancel and ends the run even when answers remain.
        if (!answer)
            return {};
        // A typed relative path is taken in the folder the chooser shows.
        const QString path = answer->isEmpty() ? start : QDir(start).absoluteFilePath(*answer);
        const Decision decision = decide(path, allowCreate, parent);
        // StayOpen and Refuse move on to the next queued answer, as a user would try again.
        if (decision.kind == Decision::TakeNew || decision.kind == Decision::TakeExisting)
            return decision.folder;
    }
    return {};
}

QString FolderChooser::run(QWidget *parent, bool allowCreate, const QString &start)
{
    // Only the chooser queue picks the route; queued create answers alone still show the dialog.
    if (!queued().chooser.isEmpty())
        return answerFromQueue(allowCreate, start, parent);
    FolderChooser chooser(parent, allowCreate, start);
    if (chooser.exec() != QDialog::Accepted)
        return {};
    return chooser.chosen();
}
