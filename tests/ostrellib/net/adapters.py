"""What the adapter list must be, read from `ip -j addr` and sysfs: adapters.py <flags> prints a JSON
list of [name, [addresses]] for the flags IPV4 1, IPV6 2, UP_ONLY 4, ETHERNET 8, WIRELESS 16."""
import json
import os
import subprocess
import sys

flags = int(sys.argv[1])
links = json.loads(subprocess.run(["ip", "-j", "addr"], check=True, capture_output=True, text=True).stdout)
families = ([] if not flags & 1 else ["inet"]) + ([] if not flags & 2 else ["inet6"])
result = []
for link in sorted(links, key=lambda l: l["ifindex"]):
    name = link["ifname"]
    if not families:
        break
    if link.get("link_type") != "ether":
        continue
    sys_dir = "/sys/class/net/" + name
    wireless = os.path.exists(sys_dir + "/wireless") or os.path.exists(sys_dir + "/phy80211")
    if not ((flags & 8 and not wireless) or (flags & 16 and wireless)):
        continue
    if flags & 4 and link.get("operstate") != "UP":
        continue
    addresses = [a["local"] for a in link.get("addr_info", []) if a.get("family") in families]
    result.append([name, addresses])
print(json.dumps(result))
