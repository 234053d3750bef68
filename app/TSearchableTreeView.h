#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>
#include <functional>

namespace jk::app {

// A tree view whose incremental search (typing in the pane) is the program's own: the text typed
// so far goes to `search`, which returns the index to select (invalid: no match, nothing moves).
class TSearchableTreeView : public QTreeView {
    Q_OBJECT

public:
    using SearchFunction = std::function<QModelIndex(const QString& typed)>;

    explicit TSearchableTreeView(QWidget* parent = nullptr) : QTreeView(parent) {}

    void SetSearchFunction(SearchFunction search) { search_ = std::move(search); }

    // Qt hands over each key's text; keys typed within the keyboard input interval add up.
    void keyboardSearch(const QString& search) override {
        if (!search_) {
            QTreeView::keyboardSearch(search);
            return;
        }
        if (!typing_.isValid() || typing_.elapsed() > QApplication::keyboardInputInterval()) {
            typed_.clear();
        }
        typing_.start();
        typed_ += search;
        const QModelIndex found = search_(typed_);
        if (found.isValid()) {
            // A match is made visible and becomes the current row.
            scrollTo(found);
            setCurrentIndex(found);
        }
    }

private:
    SearchFunction search_;
    QString typed_;
    QElapsedTimer typing_;
};

} // namespace jk::app
