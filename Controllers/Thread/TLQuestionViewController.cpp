#include "Controllers/Thread/TLQuestionViewController.h"

#include "Controllers/Thread/TLQuestionData.h"

TLQuestionViewController::TLQuestionViewController(const QString& questionType,
                                                   std::shared_ptr<TLQuestionData> question)
    : m_questionType(questionType), m_question(std::move(question)) {
    if (m_question && !m_question->title.isEmpty())
        setTitle(m_question->title);
}
