/*
 * Sets up a 10 ms timer that stops itself when it fires and then runs the first_dir_ handler, if
 * one was set.
 */
#include "serial/data_module.h"

namespace perfora {

TDataModule1::TDataModule1(EventLoop& loop) : loop_(loop) {
    DataModuleCreate();
}

void TDataModule1::DataModuleCreate() {
    first_dir_timer_ = loop_.create_timer([this] { FirstDIRTimerTimer(); });
    first_dir_timer_->set_interval(10);
}

void TDataModule1::FirstDIRTimerTimer() {
    first_dir_timer_->stop();
    if (first_dir_) first_dir_();
}

}  // namespace perfora
