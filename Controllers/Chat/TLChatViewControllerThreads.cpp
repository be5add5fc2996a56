// Question and topic cards: the page that posts the thread, and the thread
// page a card opens.
#include "Controllers/Chat/TLChatViewController.h"

void TLChatViewController::openAskQuestion(int) {}
void TLChatViewController::openThread(const std::shared_ptr<TLMessage>&) {}
