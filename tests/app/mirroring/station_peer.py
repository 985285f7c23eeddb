#!/usr/bin/env python3
"""A station of the instance network made of Python's standard library alone: logs in (or not)
and sends commands, as a tool written by someone else would.

    station_peer.py PORT PLAN

PLAN is a JSON list of sessions, each on a connection of its own:

    {"login": [user, password] | null, "steps": [message, ...]}

A step is a message to send as it is; "login" and "logout" steps wait for their answer. After
each other step the peer sends "identify", whose answer closes the step: what arrived before it
is the step's outcome. Prints one JSON object per step:

    {"session": i, "step": j, "refused": message | null, "taken": command | null,
     "answer": login_result | logged_out | null}
"""

import json
import sys

from netpeer import Peer

PORT = int(sys.argv[1])
PLAN = json.loads(sys.argv[2])


def step(peer, message):
    result = {"refused": None, "taken": None, "answer": None}
    command = message.get("@c")
    if command == "login":
        result["answer"] = peer.next_command("login_result")
        return result
    peer.send({"@c": "identify"})
    if command == "logout":
        result["answer"] = peer.next_command("logged_out")
    while True:
        reply = peer.next()
        if "protocol_version" in reply:
            return result
        if reply.get("@c") == "refused":
            result["refused"] = reply
        elif reply.get("@c") == "command_taken":
            result["taken"] = reply.get("command")


def main():
    for i, session in enumerate(PLAN):
        peer = Peer(PORT)
        steps = list(session["steps"])
        if session.get("login"):
            user, password = session["login"]
            steps.insert(0, {"@c": "login", "user": user, "password": password})
        for j, message in enumerate(steps):
            peer.send(message)
            result = step(peer, message)
            result.update({"session": i, "step": j})
            print(json.dumps(result), flush=True)
        peer.sock.close()


if __name__ == "__main__":
    main()
