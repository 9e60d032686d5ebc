#pragma once

#include <QFileDialog>
#include <QString>

#include <memory>
#include <optional>

class QMessageBox;

// The modal chooser SelectFolder shows. With creation
// allowed, a typed path to a folder that does not exist yet is taken once the
// user confirms it in the create prompt (nothing is created here).
class FolderChooser : public QFileDialog
{
    Q_OBJECT

public:
    FolderChooser(QWidget *parent, bool allowCreate, const QString &start);

    // The folder OK took (native separators; a root keeps its separator), or
    // empty while none was taken.
    QString chosen() const { return m_chosen; }

    void accept() override;

    // The "create it?" prompt, as the chooser shows it.
    static std::unique_ptr<QMessageBox> createPrompt(QWidget *parent);

    // Test seam, as KeePassXC's FileDialog::setNextFileName and
    // MessageBox::setNextAnswer: queued answers are taken in order in place of
    // showing the chooser or the prompt, so tests never run a modal loop.
    // An answer is used once. For the chooser, a path means OK with that path
    // typed (an empty one: OK on the folder it opens at) and nullopt means
    // Cancel; a refused path keeps it open for the next answer, and when none
    // is left it counts as Cancel.
    static void setNextAnswer(std::optional<QString> path);
    static void setNextCreateAnswer(bool yes);
    // Answers queued and not yet used; clears them.
    static int takeUnusedAnswers();

    // Runs the chooser: through the queued answers when there are any, else
    // shown modally. Returns the chosen folder, or empty on Cancel.
    static QString run(QWidget *parent, bool allowCreate, const QString &start);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What OK with a path does.
    struct Decision
    {
        enum Kind
        {
            TakeNew,      // a folder to be made, confirmed by the user
            TakeExisting, // an existing folder
            StayOpen,     // the user said No to creating it
            Refuse        // not a folder; the file dialog says so itself
        } kind;
        QString folder;
    };
    static Decision decide(const QString &path, bool allowCreate, QWidget *parent);
    static bool confirmCreate(QWidget *parent);
    static QString answerFromQueue(bool allowCreate, const QString &start, QWidget *parent);

    bool m_allowCreate;
    QString m_chosen;
};
