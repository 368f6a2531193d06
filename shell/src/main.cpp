/*
 * Starts the workstation by handing the whole process to quellor::run.
 */
#include "lib.hpp"

int main() { quellor::run(); }
